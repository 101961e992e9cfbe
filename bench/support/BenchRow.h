#pragma once

#include <QString>

#include <utility>
#include <vector>

// One figure of a benchmark beside its reference from the same run. `figure` and `reference`
// hold one sample per round, taken in turns, so a busy machine slows both alike; the ratio is
// taken round by round.
struct BenchRow
{
    enum class Target {
        None,   // reported only
        Ratio,  // the median ratio figure / reference must stay at or below `targetMax`
        Figure, // the figure's median must stay at or below `targetMax` (in `unit`)
    };

    BenchRow(QString rowName, QString rowUnit, std::vector<double> samples = {})
        : name(std::move(rowName))
        , unit(std::move(rowUnit))
        , figure(std::move(samples))
    {}

    QString name;
    QString unit; // "ms", "MB"
    std::vector<double> figure;
    QString referenceName; // empty: the row has no reference
    std::vector<double> reference;
    Target target = Target::None;
    double targetMax = 0;
    QString note;
};
