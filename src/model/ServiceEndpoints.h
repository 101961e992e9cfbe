#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Where the Jenkins, Bitbucket Cloud and Jira Cloud APIs answer and which account Velm uses
// there. A local service emulator announces these on its standard output, one "Label: value"
// line each, and ends the announcement with "Ready."; demo mode reads them back from there
// (DemoSettings applies them).
class ServiceEndpoints
{
public:
    QString jenkinsBaseUrl;
    QString jenkinsUser;
    QString jenkinsApiToken;
    QString bitbucketBaseUrl; // the API base, version path included
    QString bitbucketWorkspace;
    QString bitbucketUsername;
    QString bitbucketPassword;
    QString jiraBaseUrl;
    QString jiraEmail;
    QString jiraApiToken;
    QString healthUrl; // a deployed service's health address

    // The health address of the service a job deploys: <healthUrl>/job/<job path>, each piece
    // percent-encoded.
    QString healthUrlForJob(const QString& jobPath) const;

    QByteArray announcement() const;
    // The endpoints of a complete announcement ("Ready." seen, every address present); nothing
    // while lines are still missing. Lines it does not know are skipped.
    static std::optional<ServiceEndpoints> fromAnnouncement(const QByteArray& text);

    bool operator==(const ServiceEndpoints&) const = default;
};
