/*
 * Turns one kind of step's samples into two report rows: wall-clock, with a target only when
 * targetMs is positive, and main-thread CPU.
 */
#include "StepFigures.h"

#include "BenchReport.h"

void StepFigures::report(BenchReport& report, const QString& name, double targetMs) const
{
    BenchRow row{name, QStringLiteral("ms"), wall};
    if (targetMs > 0) {
        row.target = BenchRow::Target::Figure;
        row.targetMax = targetMs;
    }
    report.add(row);
    report.add(BenchRow{name + QStringLiteral(": main-thread CPU"), QStringLiteral("ms"), cpu});
}
