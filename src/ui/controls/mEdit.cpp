#include "ui/controls/mEdit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

using controls::MaskModel;

namespace {

// Masks and data are single-byte texts; a character outside Latin-1 matches no set.
std::string ToBytes(const QString& s) { return s.toLatin1().toStdString(); }
QString FromBytes(const std::string& s) { return QString::fromLatin1(s.data(), int(s.size())); }

}  // namespace

CmEdit::CmEdit(QWidget* parent) : QLineEdit(parent) {
    setContextMenuPolicy(Qt::NoContextMenu);  // no paste, cut or undo around the mask
    setDragEnabled(false);
    setAcceptDrops(false);
    setAttribute(Qt::WA_InputMethodEnabled, false);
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
    if (!ready_) return;
    model_.SetData(ToBytes(data));
    Show();
}

QString CmEdit::GetData() const {
    if (!ready_) return QString();
    return FromBytes(model_.GetData());
}

// Shows the model's text, selection and insertion position.
void CmEdit::Show() {
    const QString text = FromBytes(model_.Text());
    if (QLineEdit::text() != text) QLineEdit::setText(text);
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
        if (!(ke->modifiers() & Qt::AltModifier) && ke->key() != Qt::Key_Tab && ke->key() != Qt::Key_Backtab &&
            ke->key() != Qt::Key_Escape && ke->key() != Qt::Key_Return &&
            ke->key() != Qt::Key_Enter) {
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void CmEdit::inputMethodEvent(QInputMethodEvent* event) { event->ignore(); }

void CmEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (!ready_) return;
    model_.SelectAll();
    Show();
}

void CmEdit::mousePressEvent(QMouseEvent* event) {
    QLineEdit::mousePressEvent(event);
    if (!ready_ || event->button() != Qt::LeftButton) return;
    const int caret = cursorPositionAt(event->position().toPoint());
    model_.MouseSelect(caret, caret, caret);
    Show();
}

void CmEdit::mouseMoveEvent(QMouseEvent* event) {
    QLineEdit::mouseMoveEvent(event);  // lets a drag select
}

void CmEdit::mouseReleaseEvent(QMouseEvent* event) {
    QLineEdit::mouseReleaseEvent(event);
    if (!ready_ || event->button() != Qt::LeftButton) return;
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
