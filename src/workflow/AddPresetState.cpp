/*
 * Holds the add-preset dialog's fields, its visibility and the reason for the last refused save;
 * each setter emits changed only when a value really differs. save checks the form with problem,
 * fills defaults for an empty ref and health address, and hands the preset to the SettingsStore.
 * It then hides the dialog.
 */
#include "workflow/AddPresetState.h"

#include "pipeline/HealthProbe.h"
#include "store/AuditTrail.h"
#include "store/SettingsStore.h"

AddPresetState::AddPresetState(SettingsStore& settings, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
{}

void AddPresetState::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    // Opening or closing the dialog clears an old refusal, so a reopened dialog starts without it.
    m_error.clear();
    emit changed();
}

void AddPresetState::setField(QString NewPresetForm::*field, const QString& value)
{
    if (m_form.*field == value)
        return;
    m_form.*field = value;
    emit changed();
}

std::optional<QString> AddPresetState::problem(const NewPresetForm& form)
{
    if (form.name.isEmpty())
        return QStringLiteral("Enter a Preset Display Name.");
    if (form.repo.isEmpty())
        return QStringLiteral("Enter a Bitbucket Repo Slug.");
    // "repository" or "workspace/repository", each part present.
    const QStringList parts = form.repo.split(QLatin1Char('/'));
    // "a/b/c" has three parts and is refused. The default "q7lab/" splits into "q7lab" and "", so
    // it is refused until a name follows the slash. "payment-api" alone passes.
    if (parts.size() > 2 || parts.contains(QString()))
        return QStringLiteral("The Bitbucket Repo Slug needs a repository name, as in q7lab/payment-api.");
    if (form.job.isEmpty())
        return QStringLiteral("Enter a Jenkins Job Path.");
    // The health address's verdict is HealthProbe's, returned as it is; ref and jira are never
    // checked.
    if (!form.health.isEmpty())
        return HealthProbe::addressProblem(form.health);
    return std::nullopt;
}

std::optional<ProjectPreset> AddPresetState::save()
{
    if (const auto reason = problem(m_form)) {
        m_error = *reason;
        emit changed();
        return std::nullopt;
    }
    const ProjectPreset preset(m_form.name, m_form.repo, m_form.job,
                               m_form.ref.isEmpty() ? QStringLiteral("master") : m_form.ref, m_form.jira,
                               m_form.health.isEmpty() ? std::nullopt : std::optional<QString>(m_form.health));
    // The audit record is written only when the store reports success. Either way the error is
    // cleared, the dialog closes and the preset is returned.
    if (m_settings.addPreset(preset).ok())
        AuditTrail::record(AuditTrail::PresetAdded, AuditTrail::SettingsSource,
                           QStringLiteral("Preset \"") + preset.name + QStringLiteral("\" added (") + preset.jobPath +
                               QStringLiteral(")."));
    m_error.clear();
    m_shown = false;
    emit changed();
    return preset;
}
