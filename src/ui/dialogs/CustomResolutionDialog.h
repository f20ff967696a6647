#pragma once
// CCustomResolutionDialog: asks for a picture width and height of 16 to 1920 pixels.
#include <QDialog>
#include <string>

class QLineEdit;

class CCustomResolutionDialog : public QDialog {
    Q_OBJECT
public:
    // The two texts shown at opening (decimal numbers, "0" when none was chosen yet).
    CCustomResolutionDialog(const std::string& width, const std::string& height,
                            QWidget* parent = nullptr);

    // The texts as typed; read after OK.
    std::string WidthText() const;
    std::string HeightText() const;
    QLineEdit* WidthField() const { return width_; }
    QLineEdit* HeightField() const { return height_; }

public slots:
    void accept() override;

private:
    QLineEdit* width_ = nullptr;
    QLineEdit* height_ = nullptr;
};
