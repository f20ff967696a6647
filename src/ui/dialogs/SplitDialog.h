#pragma once
// CSplitDialog: marks the span of one source that a conversion takes, in whole seconds, with
// a two-thumb slider and two time fields. A typed time is taken when its field loses the
// focus (or when Save is pressed while it has the focus); the slider is taken at once.
#include <QDialog>
#include <QString>
#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;
class CRangeSlider;
class CmEdit;

class CSplitDialog : public QDialog {
    Q_OBJECT
public:
    // All times in seconds: the source's duration and its current span.
    CSplitDialog(uint32_t duration, uint32_t start, uint32_t end, QWidget* parent = nullptr);

    // The span as last accepted by the slider or a time field; read after Save.
    uint32_t Start() const { return start_; }
    uint32_t End() const { return end_; }

    CRangeSlider* Slider() const { return slider_; }
    CmEdit* StartField() const { return startField_; }
    CmEdit* EndField() const { return endField_; }
    QLabel* SpanLabel() const { return spanLabel_; }

public slots:
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnSliderChanged();
    // The focus-loss rules; false when the typed time was refused.
    bool LeaveStartField();
    bool LeaveEndField();
    void RefreshFields();
    static uint32_t TypedSeconds(const CmEdit* field);
    void ShowLocalisedSpan();

    uint32_t duration_;
    uint32_t start_;
    uint32_t end_;
    QString startText_;  // digit forms exchanged with the time fields
    QString endText_;
    bool checking_ = false;  // a refusal's message box is open

    CRangeSlider* slider_ = nullptr;
    CmEdit* startField_ = nullptr;
    CmEdit* endField_ = nullptr;
    QLabel* spanLabel_ = nullptr;
    QLineEdit* minField_ = nullptr;
    QLineEdit* maxField_ = nullptr;
};
