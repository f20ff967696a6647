/*
 * Switches the disc meter to a scale of 0 to 120 per cent and shows how much of the disc the plan
 * fills.
 */
#include "ui/main/DiscMeterFill.h"

#include <QColor>
#include <algorithm>

#include "ui/controls/SizeRange.h"

bool ShowPlannedFill(CSizeRange& meter, const CConverterEngine::DiscFitState& fit, const TrFn& tr) {
    if (!fit.active)
        return false;
    // the same colours as the minute scale: blue up to the disc's end, red past it
    meter.ClearMarks();
    meter.ClearBands();
    meter.SetUnit(QStringLiteral("%"));
    meter.SetMaxValue(120);
    meter.SetMinorStep(5);
    meter.SetMajorStep(20);
    meter.AddBand(0, QColor(35, 126, 216));
    meter.AddMark(100, QColor(218, 17, 5), false);
    meter.AddBand(100, QColor(218, 17, 5));
    const int percent = disc_fit::MeterPercent(fit.plan, fit.seconds);
    // The bar stops at the scale's end while the tip keeps the real figure: 135 shows as 120, with
    // "135 %" in the tip.
    meter.SetValue(std::min(percent, 120));
    meter.setToolTip(QString::fromStdString(tr("Meter Planned Fill")) +
                     QStringLiteral(": %1 %").arg(percent));
    return true;
}
