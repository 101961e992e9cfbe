#include "browsers/jira/IssueDetailState.h"

#include "browsers/ServiceFailureText.h"
#include "browsers/jira/JiraSamples.h"
#include "connectors/HttpClient.h"
#include "connectors/NativeJiraService.h"
#include "platform/Async.h"
#include "store/SettingsStore.h"

std::shared_ptr<IssueDetailState> IssueDetailState::create(SettingsStore& settings, ReloadIssues reloadIssues)
{
    return std::shared_ptr<IssueDetailState>(new IssueDetailState(settings, std::move(reloadIssues)));
}

IssueDetailState::IssueDetailState(SettingsStore& settings, ReloadIssues reloadIssues)
    : m_settings(settings)
    , m_reloadIssues(std::move(reloadIssues))
{}

bool IssueDetailState::isConfigured() const
{
    return HttpClient::hasCredentials(m_settings.jiraEmail(), m_settings.jiraApiToken()) &&
           !m_settings.jiraBaseUrl().trimmed().isEmpty();
}

QString IssueDetailState::describe(const ServiceError& error) const
{
    return ServiceFailureText::describe(error, ServiceFailureText::jira());
}

void IssueDetailState::setNewComment(const QString& text)
{
    if (text == m_newComment)
        return;
    m_newComment = text;
    emit changed();
}

void IssueDetailState::open(const JiraIssue& issue)
{
    m_selectedIssue = issue;
    startTransitionsLoad();
}

void IssueDetailState::reloadTransitions()
{
    if (m_selectedIssue)
        startTransitionsLoad();
}

void IssueDetailState::startTransitionsLoad()
{
    const quint64 generation = ++m_generation;
    m_transitions.clear();
    m_showsSamples = false;
    m_transitionsFailure.clear();
    m_executeFailure.clear();
    m_commentFailure.clear();
    // A comment still being posted for an earlier opening no longer holds this one's button.
    m_isAddingComment = false;
    m_isTransitionLoading = true;
    emit changed();
    detach(loadTransitions(m_selectedIssue->key, generation));
}

void IssueDetailState::close()
{
    if (!m_selectedIssue && !m_isTransitionLoading)
        return;
    // Whatever is still on its way belongs to the dialog just closed.
    ++m_generation;
    m_selectedIssue.reset();
    m_isTransitionLoading = false;
    m_isAddingComment = false;
    emit changed();
}

QCoro::Task<> IssueDetailState::loadTransitions(QString issueKey, quint64 generation)
{
    auto self = shared_from_this();
    Result<QList<JiraTransition>> result;
    if (isConfigured())
        result = co_await NativeJiraService::shared().getTransitionsDetailed(issueKey);
    else
        result.error = ServiceError::noCredentials();
    if (generation != m_generation)
        co_return;
    if (result.error.kind == ServiceError::Kind::NoCredentials) {
        m_transitions = JiraSamples::transitions();
        m_showsSamples = true;
    } else if (result.ok()) {
        m_transitions = result.value;
    } else {
        m_transitionsFailure = describe(result.error);
    }
    m_isTransitionLoading = false;
    emit changed();
}

void IssueDetailState::executeTransition(const JiraTransition& transition)
{
    if (!m_selectedIssue || m_isTransitionLoading)
        return;
    m_isTransitionLoading = true;
    m_executeFailure.clear();
    emit changed();
    detach(runTransition(m_selectedIssue->key, transition.id, m_generation));
}

QCoro::Task<> IssueDetailState::runTransition(QString issueKey, QString transitionId, quint64 generation)
{
    auto self = shared_from_this();
    Result<bool> result;
    if (isConfigured())
        result = co_await NativeJiraService::shared().executeTransitionDetailed(issueKey, transitionId);
    else
        result.error = ServiceError::noCredentials();
    if (result.ok()) {
        // The issue moved whatever the dialog shows now: the list follows it.
        if (m_reloadIssues)
            co_await m_reloadIssues();
        if (generation == m_generation)
            close();
        co_return;
    }
    if (generation == m_generation) {
        m_executeFailure = describe(result.error);
        m_isTransitionLoading = false;
        emit changed();
    }
    // Jira refuses a transition mostly because the issue has moved on since the list was read:
    // the list follows it all the same. Nothing was asked without a connection.
    if (result.error.kind != ServiceError::Kind::NoCredentials && m_reloadIssues)
        co_await m_reloadIssues();
}

void IssueDetailState::postComment()
{
    if (!m_selectedIssue || !canPostComment())
        return;
    m_isAddingComment = true;
    m_commentFailure.clear();
    // A refused transition's line is stale once the operator has gone on to something else.
    m_executeFailure.clear();
    emit changed();
    detach(runComment(m_selectedIssue->key, m_newComment, m_generation));
}

QCoro::Task<> IssueDetailState::runComment(QString issueKey, QString text, quint64 generation)
{
    auto self = shared_from_this();
    Result<bool> result;
    if (isConfigured())
        result = co_await NativeJiraService::shared().addCommentDetailed(issueKey, text);
    else
        result.error = ServiceError::noCredentials();
    if (result.ok()) {
        // Posted: the text is gone from the field unless the operator has typed on since.
        if (m_newComment == text)
            m_newComment.clear();
        if (generation == m_generation) {
            m_isAddingComment = false;
            close();
        } else {
            emit changed();
        }
        co_return;
    }
    if (generation != m_generation)
        co_return;
    m_commentFailure = describe(result.error);
    m_isAddingComment = false;
    emit changed();
}
