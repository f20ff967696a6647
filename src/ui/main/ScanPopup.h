#pragma once
// The wait panel: a small white borderless panel in the middle of the main window that names
// the file being probed. It takes no input.
#include <QFrame>

class QLabel;
class CDialogUnits;

class CScanPopup : public QFrame {
    Q_OBJECT
public:
    CScanPopup(QWidget* mainWindow, const CDialogUnits& du);
    void Show();  // centred on the main window
    void Hide() { hide(); }
    // The text as the probe composes it ("Scanning video", two line feeds, the path).
    void SetScanningText(const std::string& text);
    QString Text() const;

private:
    QLabel* text_;
};
