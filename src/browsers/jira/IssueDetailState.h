#pragma once

#include "connectors/ServiceError.h"
#include "model/JiraIssue.h"
#include "model/JiraTransition.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class SettingsStore;

// The issue detail dialog of the Jira screen: the issue it shows, the transitions Jira offers
// for it (the samples only while Jira is not connected), executing one, and the comment being
// written. Each opening is a generation of its own: an answer that arrives after the dialog
// was closed or opened for another issue never shows under that issue. Owned through
// std::shared_ptr, so a request still running when the screen is dropped ends harmlessly.
class IssueDetailState : public QObject, public std::enable_shared_from_this<IssueDetailState>
{
    Q_OBJECT

public:
    // Reloads the screen's issue list after a transition; finishes when the list is in.
    using ReloadIssues = std::function<QCoro::Task<>()>;

    static std::shared_ptr<IssueDetailState> create(SettingsStore& settings, ReloadIssues reloadIssues);

    bool isConfigured() const;

    const std::optional<JiraIssue>& selectedIssue() const { return m_selectedIssue; }
    bool isOpen() const { return m_selectedIssue.has_value(); }

    const QList<JiraTransition>& transitions() const { return m_transitions; }
    bool isTransitionLoading() const { return m_isTransitionLoading; }
    // Whether the transitions shown are the built-in samples (Jira is not connected).
    bool showsSampleTransitions() const { return m_showsSamples; }
    // Why the transitions could not be listed, or why the last one could not be executed.
    QString transitionsFailureText() const { return m_transitionsFailure; }
    QString executeFailureText() const { return m_executeFailure; }

    QString newComment() const { return m_newComment; }
    void setNewComment(const QString& text);
    bool isAddingComment() const { return m_isAddingComment; }
    bool canPostComment() const { return !m_isAddingComment && !m_newComment.isEmpty(); }
    QString commentFailureText() const { return m_commentFailure; }

    // Opens the dialog on `issue` and lists its transitions.
    void open(const JiraIssue& issue);
    void close();
    // Lists the shown issue's transitions again (after a failure).
    void reloadTransitions();
    // Executes one of the listed transitions; on success the issue list is reloaded, then the
    // dialog closes. A refusal keeps the dialog open with the reason and reloads the list too
    // (the issue may have moved elsewhere); the reason goes once another action starts.
    void executeTransition(const JiraTransition& transition);
    // Posts `newComment` as it is now (not trimmed); on success the field empties and the
    // dialog closes. A refusal keeps the dialog and the text, with the reason.
    void postComment();

signals:
    void changed();

private:
    IssueDetailState(SettingsStore& settings, ReloadIssues reloadIssues);
    void startTransitionsLoad();
    QCoro::Task<> loadTransitions(QString issueKey, quint64 generation);
    QCoro::Task<> runTransition(QString issueKey, QString transitionId, quint64 generation);
    QCoro::Task<> runComment(QString issueKey, QString text, quint64 generation);
    QString describe(const ServiceError& error) const;

    SettingsStore& m_settings;
    ReloadIssues m_reloadIssues;
    std::optional<JiraIssue> m_selectedIssue;
    QList<JiraTransition> m_transitions;
    bool m_isTransitionLoading = false;
    bool m_showsSamples = false;
    QString m_transitionsFailure;
    QString m_executeFailure;
    QString m_newComment;
    bool m_isAddingComment = false;
    QString m_commentFailure;
    quint64 m_generation = 0;
};
