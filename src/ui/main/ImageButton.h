#pragma once
// A flat button with an icon over its caption (or an icon only). Two looks: one icon with a
// raised border under the mouse and a sunken one while pressed, or no border and a second
// icon shown while the mouse is over the button.
#include <QIcon>
#include <QToolButton>

class CImageButton : public QToolButton {
    Q_OBJECT
public:
    explicit CImageButton(QWidget* parent = nullptr);
    // normal: shown at rest; hover: shown under the mouse (null: the raised-border look).
    void SetIcons(const QIcon& normal, const QIcon& hover, int size);
    bool HoverSwaps() const { return !hover_.isNull(); }
    bool UnderMouse() const { return under_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QIcon normal_;
    QIcon hover_;
    bool under_ = false;
};
