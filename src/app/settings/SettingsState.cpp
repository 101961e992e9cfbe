/*
 * Backs the settings screen. Each credential field is mapped to a getter and setter pair on
 * SettingsStore, and the three address fields are validated. Save and the moving of secrets run as
 * detached coroutines that hold a shared_ptr to this across their awaits. It owns the sub-states
 * for diagnostics, software update and the export and import sheets, forwards the store's and
 * update service's signals as its own, and hides the import sheet when that sheet asks to close.
 * Each user-visible result is kept here as a notice and announced with changed.
 */
#include "app/settings/SettingsState.h"

#include "app/settings/DiagnosticsState.h"
#include "app/settings/ExportPresetsState.h"
#include "app/settings/ImportPresetsState.h"
#include "app/settings/SoftwareUpdateState.h"
#include "connectors/NativeBitbucketService.h"
#include "platform/Async.h"
#include "platform/SystemKeyring.h"
#include "store/AuditTrail.h"
#include "store/SettingsStore.h"
#include "update/InstalledVersion.h"
#include "update/UpdateService.h"

#include <QUrl>

#include <algorithm>

namespace {

// A pair of pointers to a SettingsStore getter and setter for one field; both stay null for a
// field this screen does not bind.
struct Binding
{
    QString (SettingsStore::*get)() const = nullptr;
    void (SettingsStore::*set)(const QString&) = nullptr;
};

// Maps a field to its store accessors; text() and setText() call through the pair with ->* style
// member-pointer syntax.
Binding binding(SettingsState::Field field)
{
    using F = SettingsState::Field;
    switch (field) {
    case F::JiraBaseUrl: return {&SettingsStore::jiraBaseUrl, &SettingsStore::setJiraBaseUrl};
    case F::JiraEmail: return {&SettingsStore::jiraEmail, &SettingsStore::setJiraEmail};
    case F::JiraApiToken: return {&SettingsStore::jiraApiToken, &SettingsStore::setJiraApiToken};
    case F::BitbucketWorkspace: return {&SettingsStore::bitbucketWorkspace, &SettingsStore::setBitbucketWorkspace};
    case F::BitbucketUsername: return {&SettingsStore::bitbucketUsername, &SettingsStore::setBitbucketUsername};
    case F::BitbucketPassword: return {&SettingsStore::bitbucketPassword, &SettingsStore::setBitbucketPassword};
    case F::BitbucketApiBaseUrl: return {&SettingsStore::bitbucketApiBaseUrl, &SettingsStore::setBitbucketApiBaseUrl};
    case F::JenkinsBaseUrl: return {&SettingsStore::jenkinsBaseUrl, &SettingsStore::setJenkinsBaseUrl};
    case F::JenkinsUser: return {&SettingsStore::jenkinsUser, &SettingsStore::setJenkinsUser};
    case F::JenkinsApiToken: return {&SettingsStore::jenkinsApiToken, &SettingsStore::setJenkinsApiToken};
    // Any other field gets an empty binding, so text() reads it as empty and setText() drops the
    // value.
    default: return {};
    }
}

// The fields treated as addresses by isAddress() and checked before Save; their order here is the
// order of the reasons in a refused Save notice.
const SettingsState::Field addressFields[] = {
    SettingsState::Field::JiraBaseUrl, SettingsState::Field::BitbucketApiBaseUrl, SettingsState::Field::JenkinsBaseUrl};

} // namespace

std::shared_ptr<SettingsState> SettingsState::create()
{
    // With no store given, the shared settings store is used, and through the next overload the
    // shared update service as well.
    return create(SettingsStore::shared());
}

std::shared_ptr<SettingsState> SettingsState::create(SettingsStore& settings)
{
    return create(settings, UpdateService::shared());
}

std::shared_ptr<SettingsState> SettingsState::create(SettingsStore& settings, UpdateService& updates)
{
    // The constructor is private, so these factories are the only way to build the object, and
    // shared_from_this() in the coroutines always finds an owner.
    return std::shared_ptr<SettingsState>(new SettingsState(settings, updates));
}

// The software update sub-state is created with this as its QObject parent and is deleted with it;
// the other three sub-states are shared pointers that others may also hold.
SettingsState::SettingsState(SettingsStore& settings, UpdateService& updates)
    : m_settings(settings)
    , m_updates(updates)
    , m_softwareUpdate(new SoftwareUpdateState(settings, updates, this))
    , m_diagnostics(DiagnosticsState::create())
    , m_export(ExportPresetsState::create(settings))
    , m_import(ImportPresetsState::create(settings))
{
    // A store change feeds settingsChanged, which the screen uses for fields, host lines and
    // presets; loaded secrets and update news feed the general changed.
    connect(&m_settings, &SettingsStore::changed, this, &SettingsState::settingsChanged);
    connect(&m_settings, &SettingsStore::secretsLoaded, this, &SettingsState::changed);
    connect(&updates, &UpdateService::changed, this, &SettingsState::changed);
    // A finished import hides the sheet through the same setter the screen uses, so changed is
    // emitted only when the flag really flips.
    connect(m_import.get(), &ImportPresetsState::closeRequested, this, [this] { setShowImportModal(false); });
}

SettingsState::~SettingsState() = default;

void SettingsState::appear()
{
    // Secrets read from the keyring arrive after the screen: the services are checked once they
    // are here, not reported as having no credentials before.
    if (m_settings.secretsPending()) {
        // The check waits for the next secretsLoaded and then the connection drops itself. The
        // diagnostics object is the context, so the connection also ends if it is destroyed; the
        // lambda holds its own shared_ptr to it.
        connect(
            &m_settings, &SettingsStore::secretsLoaded, m_diagnostics.get(),
            [diagnostics = m_diagnostics] { diagnostics->runDiagnostics(); }, Qt::SingleShotConnection);
        return;
    }
    // Secrets are already there, so the check runs at once.
    m_diagnostics->runDiagnostics();
}

QString SettingsState::versionText() const
{
    // The badge text is built by InstalledVersion from the update service's current version and
    // build.
    return InstalledVersion{m_updates.currentVersion(), m_updates.currentBuild()}.badgeText();
}

QString SettingsState::bitbucketHostLine() const
{
    const QUrl url(NativeBitbucketService::shared().baseUrl());
    QString host = url.host();
    if (host.isEmpty())
        host = NativeBitbucketService::shared().baseUrl();
    else if (url.port() != -1)
        host += QLatin1Char(':') + QString::number(url.port());
    return host + QStringLiteral(" (") + m_settings.bitbucketWorkspace() + QLatin1Char(')');
}

QString SettingsState::text(Field field) const
{
    const Binding bound = binding(field);
    // A field with no getter reads as an empty string instead of calling through a null member
    // pointer.
    return bound.get ? (m_settings.*bound.get)() : QString();
}

void SettingsState::setText(Field field, const QString& value)
{
    // A field with no setter drops the value; bound fields change the store at once.
    if (const Binding bound = binding(field); bound.set)
        (m_settings.*bound.set)(value);
}

bool SettingsState::isAddress(Field field)
{
    // A linear search over the three-entry address table.
    return std::find(std::begin(addressFields), std::end(addressFields), field) != std::end(addressFields);
}

std::optional<QString> SettingsState::problem(Field field) const
{
    // Only address fields are checked; every other field has no problem as far as this screen is
    // concerned.
    if (!isAddress(field))
        return std::nullopt;
    return addressProblem(text(field));
}

std::optional<QString> SettingsState::addressProblem(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    if (text.trimmed() != text)
        return QStringLiteral("must not begin or end with a space");
    // StrictMode makes QUrl refuse malformed input instead of correcting it, which isValid() then
    // reports below.
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!text.contains(QLatin1String("://")) || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QStringLiteral("must start with http:// or https://");
    if (!url.isValid())
        return QStringLiteral("is not a valid address");
    if (url.host().isEmpty())
        return QStringLiteral("needs a host name, as in https://example.atlassian.net");
    // The address is stored in the clear and shown on the health cards: no account in it.
    if (!url.userInfo().isEmpty())
        return QStringLiteral("must not hold a user name or password (use the fields below)");
    // Request paths are appended to the address.
    if (url.hasQuery() || url.hasFragment())
        return QStringLiteral("must not hold \"?\" or \"#\"");
    return std::nullopt;
}

QString SettingsState::fieldName(Field field)
{
    switch (field) {
    case Field::JiraBaseUrl: return QStringLiteral("Jira Base URL");
    case Field::JiraEmail: return QStringLiteral("Jira User Email");
    case Field::JiraApiToken: return QStringLiteral("Jira API Token");
    case Field::BitbucketWorkspace: return QStringLiteral("Bitbucket Workspace Slug");
    case Field::BitbucketUsername: return QStringLiteral("Bitbucket Username / Email");
    case Field::BitbucketPassword: return QStringLiteral("Bitbucket API Token");
    case Field::BitbucketApiBaseUrl: return QStringLiteral("Bitbucket API Address");
    case Field::JenkinsBaseUrl: return QStringLiteral("Jenkins Base URL");
    case Field::JenkinsUser: return QStringLiteral("Jenkins Username");
    case Field::JenkinsApiToken: return QStringLiteral("Jenkins API Token");
    // Fields without a name give an empty string.
    default: return {};
    }
}

void SettingsState::save()
{
    // Starts saveAndRecord as a detached task and returns at once; the result arrives later
    // through saveNotice() and changed.
    detach(saveAndRecord());
}

QCoro::Task<> SettingsState::saveAndRecord()
{
    // Holding a shared_ptr to this keeps the state alive through both awaits, even if the screen
    // lets go of it meanwhile.
    auto self = shared_from_this();
    // A Save already in flight turns any further Save into a no-op.
    if (m_saving)
        co_return;
    QStringList wrong;
    for (Field field : addressFields) {
        if (const std::optional<QString> reason = problem(field))
            wrong.append(fieldName(field) + QLatin1Char(' ') + *reason);
    }
    if (!wrong.isEmpty()) {
        m_saveNotice =
            Notice{QStringLiteral("✗ Not saved: ") + wrong.join(QStringLiteral("; ")) + QLatin1Char('.'), false};
        emit changed();
        co_return;
    }
    // Read before anything is written, so it compares the typed values with what was saved
    // earlier; it decides at the end whether to check the services again.
    const bool credentialsChanged = m_settings.credentialsDifferFromSaved();
    // The notice waits for the secrets (the keyring answers asynchronously) and the audit
    // record: Save is done when every part of it is written.
    m_saving = true;
    // Clearing the old notice and emitting changed disables Save and hides the last result while
    // the write runs.
    m_saveNotice.reset();
    emit changed();
    // The place is read once, before the await, and both the audit text and the notice name that
    // place.
    const SettingsStore::SecretPlace place = m_settings.secretPlace();
    const SaveOutcome outcome = co_await m_settings.saveToPlace();
    // A failed write clears m_saving so Save can be pressed again, and writes no audit record.
    if (!outcome.ok()) {
        m_saving = false;
        m_saveNotice = Notice{QStringLiteral("✗ Could not save: ") + outcome.error, false};
        emit changed();
        co_return;
    }
    // The audit entry calls the vault "the vault" and names any other place as the store describes
    // it in a sentence.
    const QString kept = place == SettingsStore::SecretPlace::Vault ? QStringLiteral("the vault")
                                                                    : SettingsStore::placeInSentence(place);
    const SaveOutcome recorded = co_await AuditTrail::write(
        AuditTrail::SettingsSaved, AuditTrail::SettingsSource,
        QStringLiteral("Service addresses and accounts saved; secrets kept in ") + kept + QLatin1Char('.'));
    // Save counts as done here, once the settings and the audit record have both been attempted.
    m_saving = false;
    // A failed audit write still counts the settings as saved, but the notice turns red and
    // carries the audit error.
    if (recorded.ok())
        m_saveNotice =
            Notice{QStringLiteral("✓ Credentials securely stored in ") + SettingsStore::placeInSentence(place) +
                       QStringLiteral(" & settings saved to ~/.korvane/config.json"),
                   true};
    else
        m_saveNotice = Notice{
            QStringLiteral("Settings saved, but the audit record could not be written: ") + recorded.error, false};
    emit changed();
    // New addresses or accounts answer differently: the health cards follow what was saved.
    if (credentialsChanged)
        m_diagnostics->runDiagnostics();
}

QString SettingsState::secretPlaceLine() const
{
    return QStringLiteral("Secrets: ") + SettingsStore::placeName(m_settings.secretPlace());
}

bool SettingsState::keyringAvailable() const
{
    return SystemKeyring::isAvailable();
}

// The result of a move wins over a keyring read failure; the failure text is built fresh from the
// store on each call and never kept here.
std::optional<SettingsState::Notice> SettingsState::placeNotice() const
{
    if (m_placeNotice)
        return m_placeNotice;
    if (const QString reason = m_settings.secretsUnreadableReason(); !reason.isEmpty())
        return Notice{QStringLiteral("✗ The secrets could not be read from the system keyring: ") + reason +
                          QLatin1Char('.'),
                      false};
    return std::nullopt;
}

void SettingsState::chooseSecretPlace(SecretPlace place)
{
    // Choosing the current place, or choosing anything while a move runs, does nothing, so
    // repeated activations of the combo box start at most one move.
    if (m_moving || place == m_settings.secretPlace())
        return;
    detach(moveSecrets(place));
}

QCoro::Task<> SettingsState::moveSecrets(SecretPlace place)
{
    // The coroutine keeps the state alive across the await, as in saveAndRecord.
    auto self = shared_from_this();
    m_moving = true;
    // The last move's notice is cleared, so no stale result shows while this move runs.
    m_placeNotice.reset();
    emit changed();
    const SettingsStore::MoveOutcome moved = co_await m_settings.moveSecretsTo(place);
    // m_moving is cleared before any notice is set, so the combo box is enabled again in the same
    // changed.
    m_moving = false;
    // There are three outcomes: a failure "✗ Not moved: …", a success with the store's warning
    // after ", but ", or a plain success.
    if (!moved.ok())
        m_placeNotice = Notice{QStringLiteral("✗ Not moved: ") + moved.error + QLatin1Char('.'), false};
    else if (!moved.warning.isEmpty())
        m_placeNotice = Notice{QStringLiteral("✓ Secrets moved to ") + SettingsStore::placeInSentence(place) +
                                   QStringLiteral(", but ") + moved.warning + QLatin1Char('.'),
                               true};
    else
        m_placeNotice = Notice{
            QStringLiteral("✓ Secrets moved to ") + SettingsStore::placeInSentence(place) + QLatin1Char('.'), true};
    emit changed();
}

QList<ProjectPreset> SettingsState::presets() const
{
    return m_settings.presets();
}

QString SettingsState::presetCountText() const
{
    // For example, "3 Presets active in your profile"; the store's list is read on every call.
    return QString::number(m_settings.presets().size()) + QStringLiteral(" Presets active in your profile");
}

void SettingsState::deletePreset(const QString& presetId)
{
    // The id is matched in a copy of the list, and the store deletes by that index. An id no
    // longer present leaves everything unchanged and emits nothing.
    const QList<ProjectPreset> list = m_settings.presets();
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).id != presetId)
            continue;
        const SaveOutcome outcome = m_settings.deletePreset(i);
        // The audit entry is written only when the deletion was saved, and it takes the name from
        // the copy, since the store no longer holds the preset.
        if (outcome.ok())
            AuditTrail::record(AuditTrail::PresetDeleted, AuditTrail::SettingsSource,
                               QStringLiteral("Preset \"") + list.at(i).name + QStringLiteral("\" deleted."));
        // Any delete clears the previous failure; only a failed save sets a new notice.
        m_presetNotice.reset();
        if (!outcome.ok())
            m_presetNotice = QStringLiteral("✗ The preset was removed here but could not be saved: ") + outcome.error;
        emit changed();
        return;
    }
}

void SettingsState::setShowExportModal(bool shown)
{
    // An unchanged value returns early, so no redundant changed is emitted.
    if (shown == m_showExportModal)
        return;
    m_showExportModal = shown;
    emit changed();
}

void SettingsState::setShowImportModal(bool shown)
{
    // The same early return applies, so a close request for a sheet that is already hidden does
    // nothing.
    if (shown == m_showImportModal)
        return;
    m_showImportModal = shown;
    emit changed();
}

void SettingsState::openImport()
{
    // Reset comes before showing, so the sheet never opens with the last text, message or a
    // pending close.
    m_import->reset();
    setShowImportModal(true);
}
