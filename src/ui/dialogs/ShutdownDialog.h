#pragma once
// CShutdownDialog: counts 30 seconds down once a batch has ended and then powers the
// computer off, unless the user cancels. The request goes through platform::RequestShutdown.
#include <QDialog>
#include <string>

class QLabel;
class QTimer;

class CShutdownDialog : public QDialog {
    Q_OBJECT
public:
    // commandLine: the power-off command handed to the platform's shut-down request.
    explicit CShutdownDialog(const std::string& commandLine, QWidget* parent = nullptr);

    int SecondsLeft() const { return secondsLeft_; }
    QTimer* Timer() const { return timer_; }
    QLabel* CountdownLabel() const { return countdown_; }

public slots:
    void OnTick();           // the 1-second timer
    void accept() override;  // "Shut Down Now", Enter
    void reject() override;  // Cancel, Esc, the close box

private:
    void ShutDownNow();

    std::string commandLine_;
    int secondsLeft_;
    QTimer* timer_ = nullptr;
    QLabel* countdown_ = nullptr;
};
