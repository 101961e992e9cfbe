/*
 * Holds the record the detail sheet shows and derives every displayed string from it. Each
 * accessor returns an empty value while no record is held. open copies the record and bounds its
 * log lines once. close drops both. Each of them emits changed so a listening dialog refreshes.
 */
#include "browsers/history/DeploymentDetailState.h"

DeploymentDetailState::DeploymentDetailState(QObject* parent)
    : QObject(parent)
{}

void DeploymentDetailState::open(const DeploymentRecord& record)
{
    m_record = record;
    // The log is split and bounded here, once per open, so logLines only hands back the stored
    // list.
    m_logLines = record.logs ? boundedLines(*record.logs) : QStringList();
    emit changed();
}

void DeploymentDetailState::close()
{
    // Closing a state that holds no record emits nothing, so listeners see no change for a no-op.
    if (!m_record)
        return;
    m_record.reset();
    m_logLines.clear();
    emit changed();
}

QString DeploymentDetailState::title() const
{
    return m_record ? QStringLiteral("Deployment #") + QString::number(m_record->id) : QString();
}

QString DeploymentDetailState::subtitle() const
{
    if (!m_record)
        return {};
    return m_record->projectName + QStringLiteral(" • ") + m_record->environment.toUpper() + QStringLiteral(" Zone");
}

QString DeploymentDetailState::statusText() const
{
    return m_record ? m_record->status : QString();
}

bool DeploymentDetailState::isSuccess() const
{
    // The comparison is exact and case-sensitive: "success" or "Success" do not count as success.
    return m_record && m_record->status == QLatin1String("SUCCESS");
}

QList<QPair<QString, QString>> DeploymentDetailState::metaItems() const
{
    if (!m_record)
        return {};
    const DeploymentRecord& r = *m_record;
    // Missing optional values show as "-". A record without a build number gets "-" for "Build #",
    // and one with build 42 gets "#42".
    const QString none = QStringLiteral("-");
    return {
        {QStringLiteral("Repository"), r.repositorySlug},
        {QStringLiteral("Git Ref"), r.gitRef},
        {QStringLiteral("Commit Hash"), r.commitHash.value_or(none)},
        {QStringLiteral("Jira Issue"), r.jiraIssueKey.value_or(none)},
        {QStringLiteral("Jenkins Job"), r.jenkinsJobPath},
        {QStringLiteral("Build #"),
         r.jenkinsBuildNumber ? QString(QLatin1Char('#') + QString::number(*r.jenkinsBuildNumber)) : none},
        {QStringLiteral("Operator"), r.triggeredBy},
        {QStringLiteral("Duration"), QString::number(r.durationSeconds) + QStringLiteral(" seconds")},
        {QStringLiteral("Date"), r.createdAt},
    };
}

QStringList DeploymentDetailState::boundedLines(const QString& logs)
{
    // Only the lines shown are copied out, however many the log holds.
    const qsizetype total = logs.count(QLatin1Char('\n')) + 1;
    const bool cut = total > MaxHeadLines + MaxTailLines;
    QStringList lines;
    auto take = [&lines](QStringView line) {
        // A trailing carriage return is dropped, so a log with CRLF line endings shows no stray
        // character at each line's end.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        lines.append(line.toString());
    };
    qsizetype start = 0;
    // Without a cut this loop takes every line, and the function returns just below; with a cut it
    // stops after the head.
    for (qsizetype i = 0; i < (cut ? MaxHeadLines : total); ++i) {
        qsizetype end = logs.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = logs.size();
        take(QStringView(logs).mid(start, end - start));
        start = end + 1;
    }
    if (!cut)
        return lines;
    lines.append(QStringLiteral("… ") + QString::number(total - MaxHeadLines - MaxTailLines) +
                 QStringLiteral(" lines omitted …"));
    // The tail: walk back over MaxTailLines line breaks from the end.
    qsizetype tailStart = logs.size();
    for (qsizetype i = 0; i < MaxTailLines; ++i)
        tailStart = logs.lastIndexOf(QLatin1Char('\n'), tailStart - 1);
    start = tailStart + 1;
    for (qsizetype i = 0; i < MaxTailLines; ++i) {
        qsizetype end = logs.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = logs.size();
        take(QStringView(logs).mid(start, end - start));
        start = end + 1;
    }
    return lines;
}
