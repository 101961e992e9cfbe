/*
 * Holds the build dialog's model and runs its two service calls as detached coroutines. Each
 * opening increments m_opening. loadDetails and trigger capture that number and, after their
 * await, write state only if it still matches, so a reply for a closed or reopened dialog is
 * dropped. Every change ends with changed, which the dialog answers by redrawing. Parameter values
 * live in one map keyed by name. The map is seeded from Jenkins' defaults when details arrive and
 * edited only through setParamValue, which the editors, paste and clear all use.
 */
#include "browsers/jenkins/JenkinsBuildState.h"

#include "browsers/ServiceFailureText.h"
#include "connectors/NativeJenkinsService.h"
#include "platform/Async.h"
#include "ui/NotificationCenter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

const QString JenkinsBuildState::QueuedMessage = QStringLiteral("Build successfully queued! Queue ID: ");
const QString JenkinsBuildState::PendingQueueId = QStringLiteral("Pending");
const QString JenkinsBuildState::RefusedMessage = QStringLiteral("Failed to queue build. Please verify credentials.");
const QString JenkinsBuildState::DisabledMessage =
    QStringLiteral("Failed to queue build: the job is disabled in Jenkins.");

namespace {

// The clipboard's plain text, or nothing when it holds none.
std::optional<QString> clipboardText()
{
    // No MIME data or no text gives nullopt, so a paste does nothing. This differs from empty
    // text, which the menu's paste may keep.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText())
        return std::nullopt;
    return data->text();
}

} // namespace

std::shared_ptr<JenkinsBuildState> JenkinsBuildState::create()
{
    // Plain new because the constructor is private. The object must live in a shared_ptr for the
    // coroutines' shared_from_this.
    return std::shared_ptr<JenkinsBuildState>(new JenkinsBuildState());
}

bool JenkinsBuildState::isBoolean(const JenkinsParameterDef& parameter)
{
    return parameter.type == QLatin1String("BooleanParameterDefinition");
}

QString JenkinsBuildState::shownChoice(const JenkinsParameterDef& parameter, const QMap<QString, QString>& values)
{
    // What counts is an entry being present, not being non-empty. With values {ENV: ""} and
    // choices [dev, prod], the result is "", not "dev".
    if (const auto it = values.constFind(parameter.name); it != values.cend())
        return *it;
    if (parameter.choices && !parameter.choices->isEmpty())
        return parameter.choices->first();
    return {};
}

// ---- opening and details ----

void JenkinsBuildState::openBuildModal(const JenkinsItem& item)
{
    // The new number makes any load or trigger still running for an earlier opening drop its
    // reply.
    const quint64 opening = ++m_opening;
    m_job = item;
    // clearEntries also resets m_loadingDetails, which is then set for this opening's load.
    clearEntries();
    m_loadingDetails = true;
    emit changed();
    detach(loadDetails(item, opening));
}

void JenkinsBuildState::reloadDetails()
{
    // Ignored with no job or while a load runs, so repeated Retry clicks cannot start two loads.
    if (!m_job || m_loadingDetails)
        return;
    m_detailsFailure.clear();
    m_loadingDetails = true;
    emit changed();
    // Reuses the current opening number, so a close before the reply arrives still discards it.
    detach(loadDetails(*m_job, m_opening));
}

QCoro::Task<> JenkinsBuildState::loadDetails(JenkinsItem job, quint64 opening)
{
    // Holds a strong reference across the await, so the object survives even if its last other
    // owner lets go meanwhile.
    auto self = shared_from_this();
    const auto result = co_await NativeJenkinsService::shared().getJobDetailsDetailed(job.path);
    // A stale reply touches nothing, not even m_loadingDetails, which now belongs to the newer
    // opening.
    if (opening != m_opening)
        co_return;
    m_loadingDetails = false;
    // A successful call with no value gets its own message; a failed call has its error described.
    if (!result.ok() || !result.value) {
        m_detailsFailure = result.ok() ? QStringLiteral("Jenkins sent no details for this job.")
                                       : ServiceFailureText::describe(result.error, ServiceFailureText::jenkins());
        emit changed();
        co_return;
    }
    m_details = result.value;
    for (const JenkinsParameterDef& parameter : std::as_const(m_details->parameters))
        m_paramValues.insert(parameter.name, parameter.defaultValue);
    emit changed();
}

void JenkinsBuildState::close()
{
    // Closing with nothing open emits nothing.
    if (!m_job)
        return;
    ++m_opening; // answers still on their way belong to the closed dialog
    m_job.reset();
    clearEntries();
    emit changed();
}

void JenkinsBuildState::clearEntries()
{
    m_details.reset();
    m_detailsFailure.clear();
    m_paramValues.clear();
    m_message.reset();
    m_refused = false;
    m_refusalDetail.clear();
    m_isTriggering = false;
    m_loadingDetails = false;
}

// ---- the build ----

void JenkinsBuildState::executeBuild()
{
    if (!m_job || m_isTriggering)
        return;
    m_isTriggering = true;
    emit changed();
    // The values are copied into the coroutine's parameters, so edits made after pressing Execute
    // do not change the request.
    detach(trigger(*m_job, m_paramValues, m_opening));
}

QCoro::Task<> JenkinsBuildState::trigger(JenkinsItem job, QMap<QString, QString> params, quint64 opening)
{
    auto self = shared_from_this();
    const auto result = co_await NativeJenkinsService::shared().triggerBuildDetailed(job.path, params);
    const bool sameOpening = opening == m_opening;
    // For a stale opening, clearEntries has already reset the flag.
    if (sameOpening)
        m_isTriggering = false;
    // Success is judged by the queued flag of the result.
    if (!result.value.queued) {
        if (sameOpening) {
            // Jenkins answers 409 for a disabled job: no credential would change that.
            const bool disabled = result.error.kind == ServiceError::Kind::HttpStatus && result.error.status == 409;
            m_message = disabled ? DisabledMessage : RefusedMessage;
            m_refused = true;
            m_refusalDetail = ServiceFailureText::describe(result.error, ServiceFailureText::jenkins());
            emit changed();
        }
        co_return;
    }
    if (sameOpening) {
        // With queue id 42 the banner reads "Build successfully queued! Queue ID: 42"; with no id
        // it ends in "Pending".
        m_message = QueuedMessage + result.value.queueId.value_or(PendingQueueId);
        m_refused = false;
        m_refusalDetail.clear();
        emit changed();
    }
    // Posted whenever Jenkins queued the build, even if the dialog was closed or reopened
    // meanwhile.
    NotificationCenter::instance().post(Notifications::KorvaneDeploymentTriggered);
    // Lets the success banner stand for CloseDelay before the dialog closes.
    co_await sleepScaled(CloseDelay);
    // Closed by hand meanwhile, or opened on another job: that dialog stays as it is.
    if (opening == m_opening)
        close();
    // Emitted after the wait whether or not this opening still holds.
    emit buildQueued();
}

// ---- parameter values and the clipboard ----

const JenkinsParameterDef* JenkinsBuildState::parameter(const QString& name) const
{
    // The returned pointer points into m_details and is valid only until the details are reset.
    if (!m_details)
        return nullptr;
    for (const JenkinsParameterDef& candidate : m_details->parameters) {
        if (candidate.name == name)
            return &candidate;
    }
    return nullptr;
}

void JenkinsBuildState::setParamValue(const QString& name, const QString& value)
{
    // Writing "" for a missing name still creates the entry and emits. Rewriting an equal value
    // emits nothing, which ends echo loops.
    if (m_paramValues.contains(name) && m_paramValues.value(name) == value)
        return;
    m_paramValues.insert(name, value);
    emit changed();
}

bool JenkinsBuildState::canCopy(const QString& name) const
{
    // A missing entry and an empty one both hide Copy.
    return !m_paramValues.value(name).isEmpty();
}

void JenkinsBuildState::pasteText(const QString& name, bool keepEmpty)
{
    const std::optional<QString> text = clipboardText();
    if (!text)
        return;
    // "  main\n" becomes "main". Whitespace-only text becomes empty: the button then drops it, and
    // the menu stores "".
    QString value = text->trimmed();
    if (value.isEmpty() && !keepEmpty)
        return;
    // Without details the name is unknown, so no boolean check applies.
    const JenkinsParameterDef* definition = parameter(name);
    if (definition && isBoolean(*definition)) {
        // A check box takes only what Jenkins reads as a boolean.
        value = value.toLower();
        if (value != QLatin1String("true") && value != QLatin1String("false"))
            return;
    }
    setParamValue(name, value);
}

void JenkinsBuildState::pasteIntoParameter(const QString& name)
{
    pasteText(name, false);
}

void JenkinsBuildState::pasteFromMenu(const QString& name)
{
    pasteText(name, true);
}

void JenkinsBuildState::copyText(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

void JenkinsBuildState::copyParameter(const QString& name)
{
    // Nothing is copied for an empty or missing value, and the clipboard is left as it was.
    if (canCopy(name))
        copyText(m_paramValues.value(name));
}

void JenkinsBuildState::copyFromMenu(const QString& name)
{
    // An existing empty value is copied, which leaves the clipboard with empty text; a missing
    // name copies nothing.
    if (m_paramValues.contains(name))
        copyText(m_paramValues.value(name));
}

void JenkinsBuildState::clearParameter(const QString& name)
{
    // The entry stays with an empty value, so the build sends the parameter empty and the menu's
    // Copy still copies "".
    setParamValue(name, QString());
}
