#pragma once

#include "model/JenkinsItem.h"
#include "model/JenkinsJobDetail.h"

#include <QCoroTask>
#include <QMap>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

// The build dialog of the Jenkins screen: the job it builds, that job's parameters as read from
// Jenkins, the value each parameter will be sent with, and the outcome of "Execute Build". Owned
// through std::shared_ptr; each opening is numbered, and an answer meant for an earlier opening
// (its details, its build request) never lands in a later one.
class JenkinsBuildState : public QObject, public std::enable_shared_from_this<JenkinsBuildState>
{
    Q_OBJECT

public:
    static const QString QueuedMessage;   // "Build successfully queued! Queue ID: "
    static const QString PendingQueueId;  // "Pending"
    static const QString RefusedMessage;  // "Failed to queue build. Please verify credentials."
    static const QString DisabledMessage; // the job is disabled (Jenkins answered 409)
    // How long the success banner shows before the dialog closes by itself.
    static constexpr std::chrono::milliseconds CloseDelay{800};

    static std::shared_ptr<JenkinsBuildState> create();

    const std::optional<JenkinsItem>& selectedJobForBuild() const { return m_job; }
    bool isOpen() const { return m_job.has_value(); }
    const std::optional<JenkinsJobDetail>& jobDetails() const { return m_details; }
    bool isLoadingDetails() const { return m_loadingDetails; }
    // Why the parameters could not be read; empty while loading or once read.
    QString detailsFailureText() const { return m_detailsFailure; }
    const QMap<QString, QString>& paramValues() const { return m_paramValues; }
    bool isTriggering() const { return m_isTriggering; }
    // The banner: the queue id once queued, or the refusal.
    const std::optional<QString>& buildSuccessMessage() const { return m_message; }
    bool wasRefused() const { return m_refused; }
    // Why Jenkins refused the build ("HTTP 409 Conflict …"), shown under the refusal.
    QString refusalDetail() const { return m_refusalDetail; }

    // Opens the dialog on `item` with nothing entered, and reads its parameters.
    void openBuildModal(const JenkinsItem& item);
    // Reads the parameters again after a failure.
    void reloadDetails();
    // Cancel and Close: the dialog goes and what was entered with it.
    void close();
    // Queues the build with every loaded parameter's value (empty ones included).
    void executeBuild();

    void setParamValue(const QString& name, const QString& value);
    // Whether the Copy button shows: the value is there and not empty.
    bool canCopy(const QString& name) const;
    // The Paste button: the clipboard's text, trimmed, unless it is empty.
    void pasteIntoParameter(const QString& name);
    // The text field's Paste: the clipboard's text, trimmed, even when that leaves nothing.
    void pasteFromMenu(const QString& name);
    // The Copy button: the value, when there is one.
    void copyParameter(const QString& name);
    // The text field's Copy: the value, even an empty one, when the parameter has an entry.
    void copyFromMenu(const QString& name);
    // The text field's Clear: an empty value (the entry stays).
    void clearParameter(const QString& name);

    // Jenkins' boolean parameters: edited with a check box, sent as "true" or "false".
    static bool isBoolean(const JenkinsParameterDef& parameter);
    // What a choice parameter's drop-down shows: the stored value when there is one (even one
    // that is empty or no choice), else the first choice, else nothing.
    static QString shownChoice(const JenkinsParameterDef& parameter, const QMap<QString, QString>& values);

signals:
    void changed();
    // A build was queued and its banner has been shown: the screen reloads and polls.
    void buildQueued();

private:
    JenkinsBuildState() = default;
    // Forgets the job's details, the values entered and the outcome shown.
    void clearEntries();
    QCoro::Task<> loadDetails(JenkinsItem job, quint64 opening);
    QCoro::Task<> trigger(JenkinsItem job, QMap<QString, QString> params, quint64 opening);
    const JenkinsParameterDef* parameter(const QString& name) const;
    void pasteText(const QString& name, bool keepEmpty);
    void copyText(const QString& text);

    std::optional<JenkinsItem> m_job;
    std::optional<JenkinsJobDetail> m_details;
    bool m_loadingDetails = false;
    QString m_detailsFailure;
    QMap<QString, QString> m_paramValues;
    bool m_isTriggering = false;
    std::optional<QString> m_message;
    bool m_refused = false;
    QString m_refusalDetail;
    quint64 m_opening = 0;
};
