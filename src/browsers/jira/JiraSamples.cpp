/*
 * Builds the fixed sample spaces, issues and transitions that JiraState shows when no Jira
 * credentials are set. The state lists these spaces and derives each sample issue's status
 * category from its status. It then cuts the issues per space by the part of the key before the
 * first "-". For that reason each issue key here starts with the key of one of these spaces. Every
 * call builds new lists.
 */
#include "browsers/jira/JiraSamples.h"

namespace JiraSamples {

QList<JiraSpace> spaces()
{
    // All four sample spaces share this one project type string.
    const QString software = QStringLiteral("software");
    return {
        {QStringLiteral("1"), QStringLiteral("TBHS"), QStringLiteral("Tavro Bank (HR System)"), software},
        {QStringLiteral("2"), QStringLiteral("VESTRIL"), QStringLiteral("Norvik Labor Department"), software},
        {QStringLiteral("3"), QStringLiteral("PAY"), QStringLiteral("Mobile Payment Gateway"), software},
        {QStringLiteral("4"), QStringLiteral("INFRA"), QStringLiteral("Core DevOps & Platform"), software},
    };
}

QList<JiraIssue> issues()
{
    // Keeps the table below compact: the lambda converts each UTF-8 literal to a QString and
    // places it in its JiraIssue field. The same sample person string fills both of the two person
    // fields.
    auto issue = [](const char* id, const char* key, const char* summary, const char* status, const char* priority,
                    const char* type, const char* description) {
        const QString person = QStringLiteral("renko.p");
        return JiraIssue{QString::fromUtf8(id),
                         QString::fromUtf8(key),
                         QString::fromUtf8(summary),
                         QString::fromUtf8(status),
                         QString::fromUtf8(priority),
                         person,
                         person,
                         QString::fromUtf8(description),
                         QString::fromUtf8(type)};
    };
    // The statuses cover "In Progress", "Ready for Test" and "Open", so the filter chips and the
    // quick-transition buttons have issues to act on. A key such as "TBHS-340" has the prefix
    // "TBHS", which matches the first sample space.
    return {
        issue("101", "TBHS-340", "Adjust overtime calculation API for payroll integration", "In Progress", "High",
              "Task", "Need to update overtime rate logic and export endpoints."),
        issue("102", "TBHS-341", "Fix SSO session timeout on mobile HR portal", "Ready for Test", "Highest", "Bug",
              "Session expires prematurely after 15 minutes of inactivity."),
        issue("103", "VESTRIL-1748", "Alien worker permit verification data sync with MOI database", "In Progress",
              "High", "Story", "Ensure automated sync batch runs daily at 02:00 UTC."),
        issue("104", "VESTRIL-1743", "Fix responsive container layout on citizen portal dashboard", "Ready for Test",
              "Medium", "Bug", "Navbar overflows horizontally on iPad viewport."),
        issue("105", "PAY-204", "QR Norvik Payment webhook integration and verification", "In Progress", "High", "Task",
              "Implement promptpay QR generation and instant confirmation webhooks."),
        issue("106", "INFRA-501", "Setup zero-downtime rolling update deployment in dev k8s", "Open", "Medium", "Task",
              "Configure health probe timeout and readiness delay parameters."),
    };
}

QList<JiraTransition> transitions()
{
    // In each entry the last two strings are equal, so a quick button that looks for its target in
    // either a transition's name or its target status finds the same entry.
    return {
        {QStringLiteral("11"), QStringLiteral("In Progress"), QStringLiteral("In Progress")},
        {QStringLiteral("21"), QStringLiteral("Ready for Test"), QStringLiteral("Ready for Test")},
        {QStringLiteral("31"), QStringLiteral("Done"), QStringLiteral("Done")},
    };
}

} // namespace JiraSamples
