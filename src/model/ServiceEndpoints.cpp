/*
 * Writes and parses the emulator's endpoint announcement from one table of labels paired with
 * member pointers, so both directions share the same labels. Writing emits every field, blank ones
 * too, followed by "Ready.". Reading stops at the first "Ready." line and fills fields by label.
 * It accepts the result only when the Jenkins, Bitbucket, Jira and health addresses are all
 * non-empty.
 */
#include "model/ServiceEndpoints.h"

#include <QUrl>

#include <array>

namespace {

constexpr QByteArrayView readyLine = "Ready.";

struct Line
{
    const char* label;
    // A member pointer lets one table both read and write the matching field of any
    // ServiceEndpoints.
    QString ServiceEndpoints::*field;
};

const std::array<Line, 11>& lines()
{
    static const std::array<Line, 11> table{{
        {"Jenkins URL", &ServiceEndpoints::jenkinsBaseUrl},
        {"Jenkins user", &ServiceEndpoints::jenkinsUser},
        {"Jenkins API token", &ServiceEndpoints::jenkinsApiToken},
        {"Bitbucket API URL", &ServiceEndpoints::bitbucketBaseUrl},
        {"Bitbucket workspace", &ServiceEndpoints::bitbucketWorkspace},
        {"Bitbucket username", &ServiceEndpoints::bitbucketUsername},
        {"Bitbucket password", &ServiceEndpoints::bitbucketPassword},
        {"Jira URL", &ServiceEndpoints::jiraBaseUrl},
        {"Jira e-mail", &ServiceEndpoints::jiraEmail},
        {"Jira API token", &ServiceEndpoints::jiraApiToken},
        {"Health URL", &ServiceEndpoints::healthUrl},
    }};
    return table;
}

} // namespace

QString ServiceEndpoints::healthUrlForJob(const QString& jobPath) const
{
    QString url = healthUrl + QStringLiteral("/job");
    // Empty pieces are dropped and each piece is encoded. For example, "team//my app/" gives
    // <healthUrl>/job/team/my%20app.
    for (const QString& piece : jobPath.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        url += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(piece));
    return url;
}

QByteArray ServiceEndpoints::announcement() const
{
    QByteArray text;
    for (const Line& line : lines())
        text += QByteArray(line.label) + ": " + (this->*line.field).toUtf8() + '\n';
    return text + readyLine.toByteArray() + '\n';
}

std::optional<ServiceEndpoints> ServiceEndpoints::fromAnnouncement(const QByteArray& text)
{
    ServiceEndpoints endpoints;
    bool ready = false;
    for (QByteArray line : text.split('\n')) {
        // Trimming lets lines ending in "\r", or padded with spaces, still match labels and
        // "Ready.".
        line = line.trimmed();
        if (line == readyLine) {
            ready = true;
            break;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray label = line.left(colon);
        for (const Line& known : lines()) {
            // Labels are compared exactly, case included; a label given twice keeps its last
            // value.
            if (label == known.label)
                endpoints.*known.field = QString::fromUtf8(line.mid(colon + 1).trimmed());
        }
    }
    const bool complete = !endpoints.jenkinsBaseUrl.isEmpty() && !endpoints.bitbucketBaseUrl.isEmpty() &&
                          !endpoints.jiraBaseUrl.isEmpty() && !endpoints.healthUrl.isEmpty();
    // Both the end marker and the four addresses are needed; users, tokens and the workspace may
    // be empty.
    if (!ready || !complete)
        return std::nullopt;
    return endpoints;
}
