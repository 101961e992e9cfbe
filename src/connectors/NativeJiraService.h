#pragma once

#include "connectors/ServiceError.h"
#include "model/JiraIssue.h"
#include "model/JiraSpace.h"
#include "model/JiraTransition.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// Client of the Jira Cloud REST API v3 for the configured site. Stateless: site address and
// credentials are read from the settings store at every call.
class NativeJiraService
{
public:
    struct PingResult
    {
        bool ok = false;
        qint64 latencyMs = 0;
        std::optional<QString> userName;
    };
    // An issue's workflow status and its category key ("new", "indeterminate", "done").
    struct IssueStatus
    {
        QString name;
        QString categoryKey;
    };
    // A transition with the category of the status it leads to (empty when Jira names none).
    struct TransitionTarget
    {
        JiraTransition transition;
        QString categoryKey;
    };

    // An assigned issue with the category key of its status ("new", "indeterminate", "done";
    // empty when Jira names none), which the browser needs to filter issues it already holds.
    struct AssignedIssue
    {
        JiraIssue issue;
        QString statusCategoryKey;
    };

    // One page of assigned issues and the token that asks for the next; an empty token means
    // Jira has no further page.
    struct IssuePage
    {
        QList<AssignedIssue> issues;
        QString nextPageToken;
    };
    // One page of the spaces, where the next starts (-1 after the last) and how many there are
    // when Jira tells it.
    struct SpacePage
    {
        QList<JiraSpace> spaces;
        int nextStartAt = -1;
        std::optional<qint64> total;
    };
    static constexpr int SpacePageSize = 100;
    // Issues asked for per page.
    static constexpr int IssuePageSize = 50;

    static NativeJiraService& shared();

    QCoro::Task<PingResult> ping();
    QCoro::Task<Result<PingResult>> pingDetailed();

    QCoro::Task<QList<JiraSpace>> getSpaces();
    QCoro::Task<Result<QList<JiraSpace>>> getSpacesDetailed();
    // The page of spaces from `startAt` on.
    QCoro::Task<Result<SpacePage>> getSpacePageDetailed(int startAt = 0);

    QCoro::Task<QList<JiraIssue>> getAssignedIssues(std::optional<QString> spaceKey, QString filterType);
    QCoro::Task<Result<QList<JiraIssue>>> getAssignedIssuesDetailed(std::optional<QString> spaceKey,
                                                                    QString filterType);
    QCoro::Task<Result<QList<AssignedIssue>>> getAssignedIssueEntriesDetailed(std::optional<QString> spaceKey,
                                                                              QString filterType);
    // The page after `pageToken` (the first page when it is empty).
    QCoro::Task<Result<IssuePage>> getAssignedIssuePageDetailed(std::optional<QString> spaceKey, QString filterType,
                                                                QString pageToken = QString());
    // How many issues the space and filter hold, as Jira estimates it (the search by pages tells
    // no total).
    QCoro::Task<Result<qint64>> getApproximateIssueCountDetailed(std::optional<QString> spaceKey, QString filterType);

    QCoro::Task<QList<JiraTransition>> getTransitions(QString issueKey);
    QCoro::Task<Result<QList<JiraTransition>>> getTransitionsDetailed(QString issueKey);

    QCoro::Task<Result<QList<TransitionTarget>>> getTransitionTargetsDetailed(QString issueKey);

    // GET /issue/{key}?fields=status.
    QCoro::Task<Result<IssueStatus>> getIssueStatusDetailed(QString issueKey);

    // True only on Jira's answer to a transition: 204 No Content.
    QCoro::Task<bool> executeTransition(QString issueKey, QString transitionId);
    QCoro::Task<Result<bool>> executeTransitionDetailed(QString issueKey, QString transitionId);
    // The name the pipeline uses for the same operation.
    QCoro::Task<bool> doTransition(QString issueKey, QString transitionId)
    {
        return executeTransition(std::move(issueKey), std::move(transitionId));
    }

    // True only on Jira's answer to a comment: 201 with the comment it stored.
    QCoro::Task<bool> addComment(QString issueKey, QString commentText);
    QCoro::Task<Result<bool>> addCommentDetailed(QString issueKey, QString commentText);

    // The JQL text sent for a space and filter.
    static QString buildJql(const std::optional<QString>& spaceKey, const QString& filterType);
    // The same restriction without its order, as a count takes it.
    static QString buildCountJql(const std::optional<QString>& spaceKey, const QString& filterType);
    // A JQL string literal: the value in single quotes with "\" and "'" escaped.
    static QString quoteJql(const QString& value);
    // The comment body in Atlassian Document Format: one paragraph, line breaks as hardBreak.
    static QJsonObject commentDocument(const QString& text);

private:
    NativeJiraService() = default;
};
