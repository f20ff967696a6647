#pragma once
// CmEdit: an edit field whose text is governed by a mask of fixed and editable positions,
// e.g. "[0-5][0-9]:[0-5][0-9]:[0-5][0-9]" for a time. Every key goes through MaskModel, so
// the text always has one character per position; the data string holds only the
// characters of the editable positions.
#include <QLineEdit>

#include "ui/controls/MaskModel.h"

class CmEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CmEdit(QWidget* parent = nullptr);

    // False when the mask is refused; the field then shows "Init failed." or
    // "SetValidChars failed." and is disabled.
    bool Init(const QString& mask, const QString& data);
    void SetData(const QString& data);
    QString GetData() const;
    // Every editable position, a blank one giving blank (see MaskModel::GetDataBlanksAs).
    QString GetDataBlanksAs(char blank) const;

    const controls::MaskModel& Model() const { return model_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void Show();
    // The text changed behind the model's back (an edit path of QLineEdit not handled here).
    void OnTextChanged();
    // Index of the character under x, not the nearest gap between two.
    int CharacterAt(const QPoint& pos);
    controls::MaskModel model_;
    bool ready_ = false;
    bool focusByClick_ = false;  // the field took the focus from the press now arriving
};
