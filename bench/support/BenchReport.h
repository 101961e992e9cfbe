#pragma once

#include "BenchRow.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <vector>

// What every bench_* executable shares: its command line (--quick, --json <file>), its rows
// printed in one format as they are measured, and its JSON file for scripts/bench.sh.
class BenchReport
{
public:
    BenchReport(int argc, char** argv);

    bool quick() const { return m_quick; }
    // The number of rounds for a full run or for --quick.
    int rounds(int full, int quick) const { return m_quick ? quick : full; }
    // Arguments besides the shared ones.
    QStringList arguments() const { return m_arguments; }
    // False (after a message) when the command line could not be read: main returns 2.
    bool valid() const { return m_valid; }

    void add(const BenchRow& row);
    // Prints a line that is not a row (what was measured, counts); kept in the JSON as a note.
    void note(const QString& text);
    // Writes the JSON file when one was asked for; the exit code for main.
    int finish(bool succeeded = true);

    // Median, spread (10th and 90th percentile by nearest rank: the whole range for up to ten
    // samples) and count of `samples`.
    static QJsonObject statistics(std::vector<double> samples);
    static QJsonObject rowJson(const BenchRow& row);
    static QString tableHeader();
    static QString tableLine(const QJsonObject& row);

private:
    QString m_name;
    bool m_quick = false;
    bool m_valid = true;
    QString m_jsonPath;
    QStringList m_arguments;
    QJsonArray m_rows;
    QJsonArray m_notes;
    bool m_headerPrinted = false;
};
