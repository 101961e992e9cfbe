/*
 * Collects benchmark rows, prints each as a fixed-width table line as it is added, and on finish
 * writes all rows and notes to the JSON file named by --json. statistics() reduces each sample set
 * to a median, a nearest-rank 10th–90th spread, the extremes and the sorted samples. rowJson adds
 * reference and per-pair ratio statistics when a reference name is set, and judges any target.
 * tableLine renders that same JSON, so the printed table and the file agree.
 */
#include "BenchReport.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

double nearestRank(const std::vector<double>& sorted, double fraction)
{
    const auto rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
    // Rank is ceil(fraction × n), clamped to 1..n and used one-based. With n = 3, 0.1 gives rank 1
    // (the smallest) and 0.9 gives rank 3 (the largest). The caller must pass a sorted, non-empty
    // vector.
    return sorted.at(std::clamp<size_t>(rank, 1, sorted.size()) - 1);
}

QString number(double value)
{
    const double magnitude = std::fabs(value);
    // Larger magnitudes get fewer decimals: 123.4 prints as 123, 12.34 as 12.3, 1.234 as 1.23 and
    // 0.1234 as 0.123.
    return QString::number(value, 'f', magnitude >= 100 ? 0 : magnitude >= 10 ? 1 : magnitude >= 1 ? 2 : 3);
}

QString withSpread(const QJsonObject& stats, const QString& unit)
{
    // An empty object is what statistics() returns for no samples, and it prints as a dash.
    if (stats.isEmpty())
        return QStringLiteral("—");
    return number(stats.value(QLatin1String("median")).toDouble()) + unit + QStringLiteral(" (") +
           number(stats.value(QLatin1String("low")).toDouble()) + QStringLiteral("–") +
           number(stats.value(QLatin1String("high")).toDouble()) + QLatin1Char(')');
}

void printLine(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace

BenchReport::BenchReport(int argc, char** argv)
    : m_name(QFileInfo(QString::fromLocal8Bit(argv[0])).fileName())
{
    // --json takes the next argument as its path. A trailing --json, or any other argument
    // starting with --json such as --json=x, marks the report invalid. Unrecognised arguments are
    // kept in m_arguments.
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == QLatin1String("--quick")) {
            m_quick = true;
        } else if (argument == QLatin1String("--json") && i + 1 < argc) {
            m_jsonPath = QString::fromLocal8Bit(argv[++i]);
        } else if (argument.startsWith(QLatin1String("--json"))) {
            std::fprintf(stderr, "%s: --json needs a file\n", qPrintable(m_name));
            m_valid = false;
        } else {
            m_arguments << argument;
        }
    }
}

void BenchReport::add(const BenchRow& row)
{
    // The header is printed only with the first row, so notes printed earlier appear above the
    // table.
    if (!m_headerPrinted) {
        printLine(tableHeader());
        m_headerPrinted = true;
    }
    QJsonObject json = rowJson(row);
    json.insert(QStringLiteral("bench"), m_name);
    printLine(tableLine(json));
    m_rows.append(json);
}

void BenchReport::note(const QString& text)
{
    printLine(QStringLiteral("  ") + m_name + QStringLiteral(": ") + text);
    m_notes.append(text);
}

int BenchReport::finish(bool succeeded)
{
    // Without --json nothing is written, and only the exit code reports success.
    if (m_jsonPath.isEmpty())
        return succeeded ? 0 : 1;
    QJsonObject document{
        {QStringLiteral("bench"), m_name},
        {QStringLiteral("quick"), m_quick},
        {QStringLiteral("succeeded"), succeeded},
        {QStringLiteral("finishedAt"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
        {QStringLiteral("rows"), m_rows},
        {QStringLiteral("notes"), m_notes},
    };
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves any
    // earlier report at that path as it was.
    QSaveFile file(m_jsonPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(document).toJson()) < 0 || !file.commit()) {
        std::fprintf(stderr, "%s: cannot write %s\n", qPrintable(m_name), qPrintable(m_jsonPath));
        return 1;
    }
    return succeeded ? 0 : 1;
}

QJsonObject BenchReport::statistics(std::vector<double> samples)
{
    if (samples.empty())
        return {};
    std::sort(samples.begin(), samples.end());
    QJsonArray all;
    for (const double sample : samples)
        all.append(sample);
    const size_t n = samples.size();
    // With an even count the two middle samples are averaged: sorted {1, 2, 4, 8} gives (2 + 4) /
    // 2 = 3.
    const double median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    return {
        {QStringLiteral("median"), median},
        {QStringLiteral("low"), nearestRank(samples, 0.1)},
        {QStringLiteral("high"), nearestRank(samples, 0.9)},
        {QStringLiteral("min"), samples.front()},
        {QStringLiteral("max"), samples.back()},
        {QStringLiteral("n"), static_cast<qint64>(n)},
        {QStringLiteral("samples"), all},
    };
}

QJsonObject BenchReport::rowJson(const BenchRow& row)
{
    QJsonObject json{
        {QStringLiteral("name"), row.name},
        {QStringLiteral("unit"), row.unit},
        {QStringLiteral("figure"), statistics(row.figure)},
    };
    if (!row.referenceName.isEmpty()) {
        json.insert(QStringLiteral("referenceName"), row.referenceName);
        json.insert(QStringLiteral("reference"), statistics(row.reference));
        std::vector<double> ratios;
        // Ratios pair samples by index, up to the shorter vector. Pairs whose reference is zero or
        // negative are skipped, so the ratio statistics can hold fewer samples than either side.
        for (size_t i = 0; i < std::min(row.figure.size(), row.reference.size()); ++i) {
            if (row.reference[i] > 0)
                ratios.push_back(row.figure[i] / row.reference[i]);
        }
        json.insert(QStringLiteral("ratio"), statistics(ratios));
    }
    if (row.target != BenchRow::Target::None) {
        const bool onRatio = row.target == BenchRow::Target::Ratio;
        // The target is judged on the median of the figure or of the ratio; an empty statistic,
        // having no samples, counts as not met.
        const QJsonObject measured = json.value(onRatio ? QLatin1String("ratio") : QLatin1String("figure")).toObject();
        json.insert(QStringLiteral("target"),
                    QJsonObject{{QStringLiteral("on"), onRatio ? QStringLiteral("ratio") : QStringLiteral("figure")},
                                {QStringLiteral("max"), row.targetMax}});
        json.insert(QStringLiteral("met"),
                    !measured.isEmpty() && measured.value(QLatin1String("median")).toDouble() <= row.targetMax);
    }
    if (!row.note.isEmpty())
        json.insert(QStringLiteral("note"), row.note);
    return json;
}

QString BenchReport::tableHeader()
{
    // Negative field widths left-justify, giving fixed columns; tableLine uses the same widths so
    // its values line up under these headings.
    return QStringLiteral("%1 %2 %3 %4 %5 %6")
        .arg(QStringLiteral("figure"), -52)
        .arg(QStringLiteral("median (spread)"), -26)
        .arg(QStringLiteral("reference"), -26)
        .arg(QStringLiteral("ratio"), -22)
        .arg(QStringLiteral("target"), -15)
        .arg(QStringLiteral("reference is"));
}

QString BenchReport::tableLine(const QJsonObject& row)
{
    const QString unit = QLatin1Char(' ') + row.value(QLatin1String("unit")).toString();
    QString target;
    if (row.contains(QLatin1String("target"))) {
        const QJsonObject t = row.value(QLatin1String("target")).toObject();
        const bool onRatio = t.value(QLatin1String("on")).toString() == QLatin1String("ratio");
        // A ratio target prints with ×, a figure target with the row's unit, followed by met or
        // MISSED.
        target = QStringLiteral("≤ ") + number(t.value(QLatin1String("max")).toDouble()) +
                 (onRatio ? QStringLiteral("×") : unit) +
                 (row.value(QLatin1String("met")).toBool() ? QStringLiteral(" met") : QStringLiteral(" MISSED"));
    }
    return QStringLiteral("%1 %2 %3 %4 %5 %6")
        .arg(row.value(QLatin1String("name")).toString(), -52)
        .arg(withSpread(row.value(QLatin1String("figure")).toObject(), unit), -26)
        .arg(withSpread(row.value(QLatin1String("reference")).toObject(), unit), -26)
        .arg(withSpread(row.value(QLatin1String("ratio")).toObject(), QStringLiteral("×")), -22)
        .arg(target, -15)
        .arg(row.value(QLatin1String("referenceName")).toString());
}
