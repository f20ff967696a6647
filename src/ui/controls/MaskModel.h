#pragma once
// The masked field's rules without a widget: the mask parser, the text shown through the
// mask, the data string of the editable positions, and what every key does to the text,
// the insertion position and the selection. CmEdit feeds Qt's events in and shows Text().
//
// Texts are bytes; a position's set holds byte values. The field keeps exactly one character
// per position at all times.
#include <bitset>
#include <string>
#include <vector>

namespace controls {

class MaskModel {
public:
    // The position table holds this many entries; a longer mask is cut off there.
    static constexpr int kMaxPositions = 256;
    static constexpr char kPrompt = '_';

    enum class InitResult { Ok, BracketsFailed, SetValidCharsFailed };

    struct Position {
        bool fixed = true;
        char ch = 0;               // the fixed character
        std::bitset<256> allowed;  // the set of an editable position
        bool Accepts(char c) const {
            return fixed ? c == ch : allowed.test(static_cast<unsigned char>(c));
        }
    };

    // Brackets must pair up and must not nest.
    static bool CheckBrackets(const std::string& mask);
    // Builds the positions from a mask whose brackets pair up. False for a set in which a
    // "-" has nothing before it, or a bracket left open after an escaped "]".
    static bool ParseMask(const std::string& mask, std::vector<Position>& out);

    // On failure the model has no positions and an empty text.
    InitResult Init(const std::string& mask, const std::string& data);
    void SetData(const std::string& data);
    std::string GetData() const;
    // The characters of every editable position in order, a position showing the prompt
    // giving blank instead. Unlike GetData the result keeps the positions, so a partly typed
    // value cannot be read as another one.
    std::string GetDataBlanksAs(char blank) const;

    const std::string& Text() const { return text_; }
    const std::vector<Position>& Positions() const { return pos_; }
    int Count() const { return static_cast<int>(pos_.size()); }
    int Insertion() const { return ins_; }
    bool HasSelection() const { return selEnd_ > selStart_; }
    int SelectionStart() const { return selStart_; }
    int SelectionEnd() const { return selEnd_; }  // one past the last selected character

    // Editing, one operation per key. A character the insertion position does not take but
    // that is one of the mask's fixed characters is a separator typed with the value: it is
    // swallowed right after that separator and otherwise moves past the next one.
    void TypeChar(char c);
    // Text from outside (a paste), typed character by character; line ends end it.
    void Paste(const std::string& text);
    void Backspace();
    void Delete();
    void LeftArrow();
    void RightArrow();
    void Home(bool shift);
    void End(bool shift);
    // Focus gained or a double-click.
    void SelectAll();
    // A click or a mouse drag that ends with the given selection (start == end: none). A click
    // on a fixed position, or beyond the last editable one, puts the insertion position on the
    // next editable position or just after the last one: only editable places take typing.
    void MouseSelect(int start, int end, int caret);

    // Editable-position helpers; -1 when there is none.
    int FirstEditable() const;
    int LastEditable() const;
    int NextEditableAfter(int i) const;
    int EditableAtOrAfter(int i) const;
    int EditableBefore(int i) const;

private:
    void ResetPosition(int i);
    void ResetSelection();  // typed character's and Delete's first step
    void ClearSelection() { selStart_ = selEnd_ = 0; }
    // Where the insertion position goes after filling position i.
    int AdvanceFrom(int i) const;
    void TypeSeparator(char c);

    std::vector<Position> pos_;
    std::string text_;
    int ins_ = 0;
    int selStart_ = 0, selEnd_ = 0;
};

}  // namespace controls
