/*
 * Holds console output lines for a list view, each cut to a readable length and tagged by an
 * optional classifier with a tone and whether it matches the filter. All lines stay in m_lines;
 * m_matching keeps the ascending indices of matching lines, and while the filter is active the
 * view's rows are those indices, mapped back through lineIndex(). Appends, front trims and
 * reclassification keep m_matching, a running character count, and the indices of the longest line
 * overall and the longest matching line in step, so the view can size its width without scanning.
 * Each change emits countsChanged once its rows are settled.
 */
#include "ui/ConsoleModel.h"

#include <algorithm>

ConsoleModel::ConsoleModel(QObject* parent)
    : QAbstractListModel(parent)
{}

QString ConsoleModel::readable(const QString& line)
{
    if (line.size() <= MaxLineLength)
        return line;
    // A cut line ends in an ellipsis, so its stored text is one character longer than
    // MaxLineLength.
    return line.left(MaxLineLength) + QStringLiteral("…");
}

ConsoleModel::Line ConsoleModel::make(const QString& line, const Classifier& classifier)
{
    Line made{readable(line), {}};
    if (classifier)
        made.kind = classifier(made.text);
    return made;
}

// Only its arguments are used, so a batch can be read and classified before it reaches
// appendPrepared().
QList<ConsoleModel::Line> ConsoleModel::prepare(const QStringList& lines, const Classifier& classifier)
{
    QList<Line> made;
    made.reserve(lines.size());
    for (const QString& line : lines)
        made.append(make(line, classifier));
    return made;
}

void ConsoleModel::setLines(const QStringList& lines)
{
    beginResetModel();
    m_lines.clear();
    m_lines.reserve(lines.size());
    m_longest = -1;
    m_characters = 0;
    for (const QString& line : lines) {
        m_lines.append(make(line, m_classifier));
        // Each line counts one extra character, as if joined by newlines; "ab" and "cde" make 7.
        m_characters += m_lines.last().text.size() + 1;
        if (m_longest < 0 || m_lines.last().text.size() > m_lines.at(m_longest).text.size())
            m_longest = m_lines.size() - 1;
    }
    // Runs inside the reset so the view sees the matching rows and the lines change together.
    rebuildMatching();
    endResetModel();
    emit countsChanged();
}

void ConsoleModel::appendLine(const QString& line)
{
    Line added = make(line, m_classifier);
    const qsizetype index = m_lines.size();
    // Computed before the append while m_longest still points to the old longest line.
    const bool longer = m_longest < 0 || added.text.size() > m_lines.at(m_longest).text.size();
    const bool matches = added.kind.matchesFilter;
    const bool longerMatching =
        matches && (m_longestMatching < 0 || added.text.size() > m_lines.at(m_longestMatching).text.size());
    const bool shown = !m_filterActive || matches;
    if (shown)
        beginInsertRows({}, rowCount(), rowCount());
    m_characters += added.text.size() + 1;
    m_lines.append(std::move(added));
    if (matches)
        m_matching.append(index);
    if (longer)
        m_longest = index;
    if (longerMatching)
        m_longestMatching = index;
    if (shown)
        endInsertRows();
    emit countsChanged();
}

void ConsoleModel::appendLines(const QStringList& lines)
{
    appendPrepared(prepare(lines, m_classifier));
}

void ConsoleModel::appendPrepared(QList<Line> added)
{
    if (added.isEmpty())
        return;
    // Counting the shown lines first lets a single insert notice cover the whole batch.
    int shown = 0;
    for (const Line& line : std::as_const(added)) {
        if (!m_filterActive || line.kind.matchesFilter)
            ++shown;
    }
    const int first = rowCount();
    if (shown > 0)
        beginInsertRows({}, first, first + shown - 1);
    m_lines.reserve(m_lines.size() + added.size());
    for (Line& line : added) {
        const qsizetype index = m_lines.size();
        const qsizetype length = line.text.size();
        m_characters += length + 1;
        if (m_longest < 0 || length > m_lines.at(m_longest).text.size())
            m_longest = index;
        if (line.kind.matchesFilter) {
            if (m_longestMatching < 0 || length > m_lines.at(m_longestMatching).text.size())
                m_longestMatching = index;
            m_matching.append(index);
        }
        m_lines.append(std::move(line));
    }
    if (shown > 0)
        endInsertRows();
    emit countsChanged();
}

void ConsoleModel::removeFirstLines(qsizetype count)
{
    count = std::min(count, m_lines.size());
    if (count <= 0)
        return;
    // lower_bound on the ascending indices counts the matching lines below count: with {1, 4, 7}
    // and count 5 it gives 2, and {7} becomes {2} after the shift.
    const qsizetype matchingGone =
        std::lower_bound(m_matching.cbegin(), m_matching.cend(), count) - m_matching.cbegin();
    // With the filter on, only the removed matching lines were rows; otherwise every removed line
    // was one.
    const qsizetype rowsGone = m_filterActive ? matchingGone : count;
    if (rowsGone > 0)
        beginRemoveRows({}, 0, int(rowsGone - 1));
    for (qsizetype i = 0; i < count; ++i)
        m_characters -= m_lines.at(i).text.size() + 1;
    m_lines.remove(0, count);
    m_matching.remove(0, matchingGone);
    for (qsizetype& index : m_matching)
        index -= count;
    // Either longest index falling inside the removed range forces a full rescan; otherwise both
    // indices only shift down.
    if (m_longest < count || (m_longestMatching >= 0 && m_longestMatching < count))
        findLongest(); // the longest line went: rare, since old lines go in batches
    else {
        m_longest -= count;
        if (m_longestMatching >= 0)
            m_longestMatching -= count;
    }
    if (rowsGone > 0)
        endRemoveRows();
    emit countsChanged();
}

qsizetype ConsoleModel::keepAtMost(qsizetype characters)
{
    qsizetype count = 0;
    qsizetype held = m_characters;
    // Drops whole lines from the front until the rest fits: with "ab" and "cde" holding 7, a limit
    // of 5 removes "ab" and keeps 4.
    while (count < m_lines.size() && held > characters)
        held -= m_lines.at(count++).text.size() + 1;
    removeFirstLines(count);
    return count;
}

void ConsoleModel::findLongest()
{
    m_longest = -1;
    m_longestMatching = -1;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const qsizetype length = m_lines.at(i).text.size();
        // Strict comparison keeps the earliest line when lengths tie.
        if (m_longest < 0 || length > m_lines.at(m_longest).text.size())
            m_longest = i;
        if (m_lines.at(i).kind.matchesFilter &&
            (m_longestMatching < 0 || length > m_lines.at(m_longestMatching).text.size()))
            m_longestMatching = i;
    }
}

void ConsoleModel::setClassifier(Classifier classifier)
{
    m_classifier = std::move(classifier);
    // Reclassifying can change which lines match, so with the filter on the row set itself changes
    // and needs a reset.
    beginResetModel();
    for (Line& line : m_lines)
        line.kind = m_classifier ? m_classifier(line.text) : LineClass{};
    rebuildMatching();
    endResetModel();
    emit countsChanged();
}

void ConsoleModel::setToneColors(const QList<ToneColors>& colors)
{
    m_toneColors = colors;
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {Qt::ForegroundRole, Qt::BackgroundRole});
}

void ConsoleModel::setFilterActive(bool active)
{
    if (active == m_filterActive)
        return;
    // A reset because the rows switch wholesale between all lines and the matching ones.
    beginResetModel();
    m_filterActive = active;
    endResetModel();
}

QString ConsoleModel::longestShownLine() const
{
    const qsizetype index = m_filterActive ? m_longestMatching : m_longest;
    // An empty string when no line, or no matching line under the filter, exists.
    return index < 0 ? QString() : m_lines.at(index).text;
}

void ConsoleModel::rebuildMatching()
{
    m_matching.clear();
    m_longestMatching = -1;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (!m_lines.at(i).kind.matchesFilter)
            continue;
        m_matching.append(i);
        if (m_longestMatching < 0 || m_lines.at(i).text.size() > m_lines.at(m_longestMatching).text.size())
            m_longestMatching = i;
    }
}

qsizetype ConsoleModel::lineIndex(int row) const
{
    // row must be below rowCount(); data() checks that before calling.
    return m_filterActive ? m_matching.at(row) : row;
}

int ConsoleModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return int(m_filterActive ? m_matching.size() : m_lines.size());
}

QVariant ConsoleModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Line& line = m_lines.at(lineIndex(index.row()));
    const int tone = line.kind.tone;
    switch (role) {
    case Qt::DisplayRole: return line.text;
    case Qt::ForegroundRole:
        // A tone outside the colour list, or a colour left invalid, returns no value, so the view
        // paints its default.
        if (tone >= 0 && tone < m_toneColors.size() && m_toneColors.at(tone).foreground.isValid())
            return m_toneColors.at(tone).foreground;
        return {};
    case Qt::BackgroundRole:
        if (tone >= 0 && tone < m_toneColors.size() && m_toneColors.at(tone).background.isValid())
            return m_toneColors.at(tone).background;
        return {};
    default: return {};
    }
}
