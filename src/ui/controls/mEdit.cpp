#include "ui/controls/mEdit.h"

#include <QClipboard>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>

using controls::MaskModel;

namespace {

// Masks and data are single-byte texts; a character outside Latin-1 matches no set.
std::string ToBytes(const QString& s) {
    return s.toLatin1().toStdString();
}
QString FromBytes(const std::string& s) {
    return QString::fromLatin1(s.data(), int(s.size()));
}

}  // namespace

CmEdit::CmEdit(QWidget* parent) : QLineEdit(parent) {
    setContextMenuPolicy(Qt::NoContextMenu);  // no paste, cut or undo around the mask
    setDragEnabled(false);
    setAcceptDrops(false);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    connect(this, &QLineEdit::textChanged, this, &CmEdit::OnTextChanged);
}

bool CmEdit::Init(const QString& mask, const QString& data) {
    const MaskModel::InitResult r = model_.Init(ToBytes(mask), ToBytes(data));
    if (r != MaskModel::InitResult::Ok) {
        ready_ = false;
        QLineEdit::setText(r == MaskModel::InitResult::BracketsFailed
                               ? QStringLiteral("Init failed.")
                               : QStringLiteral("SetValidChars failed."));
        setEnabled(false);
        return false;
    }
    ready_ = true;
    setMaxLength(32767);
    setEnabled(true);
    Show();
    return true;
}

void CmEdit::SetData(const QString& data) {
    if (!ready_)
        return;
    model_.SetData(ToBytes(data));
    Show();
}

QString CmEdit::GetData() const {
    if (!ready_)
        return QString();
    return FromBytes(model_.GetData());
}

QString CmEdit::GetDataBlanksAs(char blank) const {
    if (!ready_)
        return QString();
    return FromBytes(model_.GetDataBlanksAs(blank));
}

// QLineEdit has edit paths of its own that no event handler here sees first (a middle-click
// paste of the primary selection among them). Whatever they write, the field shows the
// model again: no edit may leave a text that the data does not hold.
void CmEdit::OnTextChanged() {
    if (ready_ && QLineEdit::text() != FromBytes(model_.Text()))
        Show();
}

// Shows the model's text, selection and insertion position.
void CmEdit::Show() {
    const QString text = FromBytes(model_.Text());
    if (QLineEdit::text() != text)
        QLineEdit::setText(text);
    if (model_.HasSelection()) {
        setSelection(model_.SelectionStart(), model_.SelectionEnd() - model_.SelectionStart());
    } else {
        deselect();
        setCursorPosition(model_.Insertion());
    }
}

void CmEdit::keyPressEvent(QKeyEvent* event) {
    if (!ready_) {
        event->ignore();
        return;
    }
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            event->ignore();  // the dialog moves the focus
            return;
        case Qt::Key_Backspace:
            model_.Backspace();
            break;
        case Qt::Key_Delete:
            model_.Delete();
            break;
        case Qt::Key_Left:
            model_.LeftArrow();
            break;
        case Qt::Key_Right:
            model_.RightArrow();
            break;
        case Qt::Key_Home:
            model_.Home(shift);
            break;
        case Qt::Key_End:
            model_.End(shift);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            event->ignore();  // default and cancel buttons of the dialog
            return;
        default: {
            const QString t = event->text();
            const bool command = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
            if (command && event->key() == Qt::Key_A) {
                model_.SelectAll();  // the whole time, so that typing replaces it
                break;
            }
            if (command || t.size() != 1 || t[0].unicode() > 0xFF || !t[0].isPrint()) {
                event->accept();  // any other key does nothing
                return;
            }
            model_.TypeChar(static_cast<char>(t[0].unicode()));
            break;
        }
    }
    Show();
    event->accept();
}

// Editing shortcuts such as Ctrl+V or Ctrl+Z must not reach QLineEdit's own editing.
bool CmEdit::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride && ready_) {
        auto* ke = static_cast<QKeyEvent*>(event);
        // Alt+letter stays with the dialog's mnemonics.
        if (!(ke->modifiers() & Qt::AltModifier) && ke->key() != Qt::Key_Tab &&
            ke->key() != Qt::Key_Backtab && ke->key() != Qt::Key_Escape &&
            ke->key() != Qt::Key_Return && ke->key() != Qt::Key_Enter) {
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void CmEdit::inputMethodEvent(QInputMethodEvent* event) {
    event->ignore();
}

void CmEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (!ready_)
        return;
    focusByClick_ = event->reason() == Qt::MouseFocusReason;
    model_.SelectAll();
    Show();
}

void CmEdit::focusOutEvent(QFocusEvent* event) {
    focusByClick_ = false;
    QLineEdit::focusOutEvent(event);
}

int CmEdit::CharacterAt(const QPoint& pos) {
    const int gap = cursorPositionAt(pos);
    setCursorPosition(gap);  // Show() puts the model's position back
    const int gapX = cursorRect().center().x();
    return pos.x() < gapX && gap > 0 ? gap - 1 : gap;
}

void CmEdit::mousePressEvent(QMouseEvent* event) {
    const bool clickFocused = focusByClick_;
    focusByClick_ = false;
    QLineEdit::mousePressEvent(event);
    if (!ready_)
        return;
    const Qt::MouseButton button = event->button();
    if (button != Qt::LeftButton && button != Qt::MiddleButton)
        return;
    // Taking the focus may have ended another field's edit with a message box that took the
    // focus back: this press then placed nothing.
    if (!hasFocus() && button == Qt::LeftButton) {
        Show();
        return;
    }
    if (clickFocused && button == Qt::LeftButton) {
        // Clicked into from another control: the whole time is selected, as after Tab, so
        // that a time typed now replaces it wherever the click landed.
        model_.SelectAll();
    } else {
        const int at = CharacterAt(event->position().toPoint());
        model_.MouseSelect(at, at, at);
    }
    Show();
}

void CmEdit::mouseMoveEvent(QMouseEvent* event) {
    QLineEdit::mouseMoveEvent(event);  // lets a drag select
}

void CmEdit::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton) {
        // QLineEdit would insert the primary selection beside the mask; it goes through the
        // mask from the clicked place instead, as if typed.
        if (ready_ && isEnabled() && !isReadOnly()) {
            const QClipboard* clipboard = QGuiApplication::clipboard();
            if (clipboard->supportsSelection()) {
                model_.Paste(ToBytes(clipboard->text(QClipboard::Selection)));
                Show();
            }
        }
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
    if (!ready_ || event->button() != Qt::LeftButton)
        return;
    if (hasSelectedText()) {
        const int start = selectionStart();
        model_.MouseSelect(start, start + selectedText().size(), cursorPosition());
    } else {
        model_.MouseSelect(cursorPosition(), cursorPosition(), cursorPosition());
    }
    Show();
}

void CmEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!ready_) {
        QLineEdit::mouseDoubleClickEvent(event);
        return;
    }
    model_.SelectAll();
    Show();
    event->accept();
}
