#include "ui/controls/MaskModel.h"

#include <algorithm>

namespace controls {

bool MaskModel::CheckBrackets(const std::string& mask) {
    bool open = false;
    for (char c : mask) {
        if (c == '[') {
            if (open)
                return false;  // nested
            open = true;
        } else if (c == ']') {
            if (!open)
                return false;  // closes nothing
            open = false;
        }
    }
    return !open;
}

namespace {
// A member of an editable position's set; an escaped "-" is a member, never a range.
struct MaskMember {
    char ch;
    bool escaped;
};

// The members from i (just past the "[") up to the closing bracket, which i ends past; false
// when the mask ends before it.
bool ReadMembers(const std::string& mask, size_t& i, std::vector<MaskMember>& members) {
    while (i < mask.size()) {
        char m = mask[i];
        if (m == ']') {
            ++i;
            return true;
        }
        if (m == '\\' && i + 1 < mask.size()) {
            members.push_back({mask[i + 1], true});
            i += 2;
            continue;
        }
        members.push_back({m, false});
        ++i;
    }
    return false;
}

// The set the members allow: single characters and plain "a-z" ranges; false for a "-" with
// nothing before it.
bool AllowedSet(const std::vector<MaskMember>& members, std::bitset<256>& allowed) {
    for (size_t k = 0; k < members.size(); ++k) {
        const MaskMember& m = members[k];
        if (m.ch == '-' && !m.escaped) {
            if (k == 0)
                return false;  // a "-" with nothing before it
            if (k + 1 == members.size()) {
                allowed.set(static_cast<unsigned char>('-'));  // trailing: a member
                continue;
            }
            const int from = static_cast<unsigned char>(members[k - 1].ch);
            const int to = static_cast<unsigned char>(members[k + 1].ch);
            for (int v = from; v <= to; ++v)
                allowed.set(v);
            ++k;  // the range's end is consumed
            continue;
        }
        allowed.set(static_cast<unsigned char>(m.ch));
    }
    return true;
}
}  // namespace

bool MaskModel::ParseMask(const std::string& mask, std::vector<Position>& out) {
    out.clear();
    size_t i = 0;
    while (i < mask.size() && static_cast<int>(out.size()) < kMaxPositions) {
        const char c = mask[i];
        if (c != '[') {
            Position p;
            p.fixed = true;
            p.ch = c;
            out.push_back(p);
            ++i;
            continue;
        }
        // One editable position: read the members up to the closing bracket, remembering
        // which "-" were escaped so only the plain ones make ranges.
        ++i;
        std::vector<MaskMember> members;
        if (!ReadMembers(mask, i, members))
            return false;
        Position p;
        p.fixed = false;
        if (!AllowedSet(members, p.allowed))
            return false;
        out.push_back(p);
    }
    return true;
}

MaskModel::InitResult MaskModel::Init(const std::string& mask, const std::string& data) {
    // Cleared before the checks, so that a refused mask leaves nothing of the previous one behind.
    pos_.clear();
    text_.clear();
    ins_ = 0;
    ClearSelection();
    if (!CheckBrackets(mask))
        return InitResult::BracketsFailed;
    std::vector<Position> parsed;
    if (!ParseMask(mask, parsed))
        return InitResult::SetValidCharsFailed;
    pos_ = std::move(parsed);
    SetData(data);
    const int first = FirstEditable();
    ins_ = first >= 0 ? first : Count();
    return InitResult::Ok;
}

// Data holds characters for the editable positions only. With the mask "[0-9][0-9]:[0-9]", the
// data "1x5" shows as "1_:5": the "x" uses up its place, so the "5" stays in the third one.
void MaskModel::SetData(const std::string& data) {
    text_.assign(pos_.size(), kPrompt);
    size_t k = 0;
    for (size_t i = 0; i < pos_.size(); ++i) {
        const Position& p = pos_[i];
        if (p.fixed) {
            text_[i] = p.ch;
        } else if (k < data.size()) {
            const char c = data[k++];  // used up whether it fits or not
            text_[i] = p.Accepts(c) ? c : kPrompt;
        }
    }
    ClearSelection();
}

// Unfilled positions are left out, so "1_:5" gives "15".
std::string MaskModel::GetData() const {
    std::string out;
    for (size_t i = 0; i < pos_.size(); ++i) {
        if (pos_[i].fixed)
            continue;
        if (i >= text_.size()) {
            out += kPrompt;
        } else if (text_[i] != kPrompt) {
            out += text_[i];
        }
    }
    return out;
}

std::string MaskModel::GetDataBlanksAs(char blank) const {
    std::string out;
    for (size_t i = 0; i < pos_.size(); ++i) {
        if (pos_[i].fixed)
            continue;
        out += i < text_.size() && text_[i] != kPrompt ? text_[i] : blank;
    }
    return out;
}

int MaskModel::FirstEditable() const {
    return EditableAtOrAfter(0);
}

int MaskModel::LastEditable() const {
    for (int i = Count() - 1; i >= 0; --i)
        if (!pos_[i].fixed)
            return i;
    return -1;
}

int MaskModel::EditableAtOrAfter(int i) const {
    for (int k = std::max(i, 0); k < Count(); ++k)
        if (!pos_[k].fixed)
            return k;
    return -1;
}

int MaskModel::NextEditableAfter(int i) const {
    return EditableAtOrAfter(i + 1);
}

int MaskModel::EditableBefore(int i) const {
    for (int k = std::min(i, Count()) - 1; k >= 0; --k)
        if (!pos_[k].fixed)
            return k;
    return -1;
}

// With no editable position left the result is i + 1, which may be a trailing fixed character or
// the position count.
int MaskModel::AdvanceFrom(int i) const {
    const int next = NextEditableAfter(i);
    return next >= 0 ? next : i + 1;
}

void MaskModel::ResetPosition(int i) {
    if (i < 0 || i >= Count())
        return;
    text_[i] = pos_[i].fixed ? pos_[i].ch : kPrompt;
}

void MaskModel::ResetSelection() {
    for (int i = selStart_; i < selEnd_ && i < Count(); ++i)
        ResetPosition(i);
    // Reads the selection's start, so the selection may be cleared only after this.
    const int at = EditableAtOrAfter(selStart_);
    ins_ = at >= 0 ? at : Count();
    ClearSelection();
}

void MaskModel::TypeChar(char c) {
    if (c == '\t')
        return;
    if (HasSelection())
        ResetSelection();
    ClearSelection();
    if (ins_ < 0 || ins_ > Count())
        return;
    // A fixed position accepts its own character, so typing it there just steps over it.
    if (ins_ < Count() && pos_[ins_].Accepts(c)) {
        if (!pos_[ins_].fixed)
            text_[ins_] = c;
        ins_ = AdvanceFrom(ins_);
        return;
    }
    TypeSeparator(c);
}

// People type a time with its colons. Filling the position before a separator already moved
// the insertion past it, so the typed separator is swallowed there; typed inside a section it
// ends the section and moves on after the next such separator. Without this the separator is
// refused and the digits that follow land one section early.
void MaskModel::TypeSeparator(char c) {
    // With "[0-9][0-9]:[0-9][0-9]", typing "12" already moves the insertion to 3, so a ":" changes
    // nothing. After only "1" it is at 1; the search below finds the ":" at 2 and moves to 3,
    // leaving the second digit blank.
    if (ins_ > 0 && pos_[ins_ - 1].fixed && pos_[ins_ - 1].ch == c)
        return;
    for (int j = ins_; j < Count(); ++j) {
        if (pos_[j].fixed && pos_[j].ch == c) {
            ins_ = AdvanceFrom(j);
            return;
        }
    }
}

void MaskModel::Paste(const std::string& text) {
    for (char c : text) {
        if (c == '\n' || c == '\r')
            break;
        TypeChar(c);
    }
}

// A selection is just dropped here, not erased; the one place cleared is the nearest editable one
// before the insertion position, even across a separator.
void MaskModel::Backspace() {
    ClearSelection();
    const int before = EditableBefore(ins_);
    if (before < 0)
        return;
    ResetPosition(before);
    ins_ = before;
}

void MaskModel::Delete() {
    if (HasSelection()) {
        ResetSelection();
        return;
    }
    const int last = LastEditable();
    if (last < 0 || ins_ > last || ins_ < 0)
        return;
    // The place is blanked and the insertion moves on, so repeated presses clear the following
    // characters one by one.
    ResetPosition(ins_);
    ins_ = AdvanceFrom(ins_);
}

void MaskModel::LeftArrow() {
    ClearSelection();
    const int before = EditableBefore(ins_);
    if (before >= 0)
        ins_ = before;
}

void MaskModel::RightArrow() {
    ClearSelection();
    const int next = NextEditableAfter(ins_);
    if (next >= 0) {
        ins_ = next;
    } else {
        ins_ = LastEditable() + 1;  // 0 when the mask has no editable position
    }
}

// With shift the insertion position stays where it is and becomes the selection's end; at 0 the
// selection is therefore empty.
void MaskModel::Home(bool shift) {
    if (shift) {
        selStart_ = 0;
        selEnd_ = ins_;
        return;
    }
    ClearSelection();
    const int first = FirstEditable();
    if (first >= 0)
        ins_ = first;
}

void MaskModel::End(bool shift) {
    const int end = LastEditable() + 1;
    if (shift) {
        // The insertion position can lie beyond the end: in "[0-9]:", typing "1:" puts it at 2
        // while the end is 1. Ordering the two keeps the start below the end, as HasSelection
        // needs.
        selStart_ = std::min(ins_, end);
        selEnd_ = std::max(ins_, end);
        return;
    }
    ClearSelection();
    ins_ = end;
}

void MaskModel::SelectAll() {
    selStart_ = 0;
    selEnd_ = Count();
}

void MaskModel::MouseSelect(int start, int end, int caret) {
    start = std::clamp(start, 0, Count());
    end = std::clamp(end, 0, Count());
    if (start > end)
        std::swap(start, end);
    // Compared after clamping, so a selection wholly outside the text counts as a click. A real
    // selection ignores the caret and leaves the insertion position unchanged.
    if (start == end) {
        ClearSelection();
        const int at = EditableAtOrAfter(std::clamp(caret, 0, Count()));
        ins_ = at >= 0 ? at : LastEditable() + 1;
    } else {
        selStart_ = start;
        selEnd_ = end;
    }
}

}  // namespace controls
