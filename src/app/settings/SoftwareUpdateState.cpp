/*
 * Turns the update service and the settings store into the text, tones and actions of the
 * software-update card. Every getter reads the two sources at the moment it is called, and the
 * only thing this class keeps itself is the last save problem. The changed signal fires on any
 * change from the service, on changes to the four update-related settings fields, and after each
 * preference save, so the view can redraw by reading everything again. The check, simulate and
 * reset actions all go through canCheck(), so none of them starts while a check or an installation
 * runs.
 */
#include "app/settings/SoftwareUpdateState.h"

#include "store/SettingsStore.h"
#include "update/FeedSignature.h"
#include "update/UpdateService.h"

SoftwareUpdateState::SoftwareUpdateState(SettingsStore& settings, UpdateService& updates, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_updates(updates)
{
    // Service changes, such as a check starting, ending or offering a release, pass straight
    // through so the card's badge, status and buttons follow them.
    connect(&updates, &UpdateService::changed, this, &SoftwareUpdateState::changed);
    // Only the fields this card shows or depends on re-emit; changes to any other settings field
    // leave the card alone.
    connect(&settings, &SettingsStore::changed, this, [this](SettingsStore::Field field) {
        if (field == SettingsStore::Field::AutoCheckUpdates || field == SettingsStore::Field::IncludeBetaUpdates ||
            field == SettingsStore::Field::AppcastFeedUrl || field == SettingsStore::Field::UpdatePublicKey)
            emit changed();
    });
}

QString SoftwareUpdateState::versionText() const
{
    return QStringLiteral("v") + m_updates.currentVersion();
}

bool SoftwareUpdateState::updateAvailable() const
{
    return m_updates.availableUpdate().has_value();
}

QString SoftwareUpdateState::badgeText() const
{
    // An offered release outranks the last check's outcome, so a held offer still shows "Update
    // Available" even when a later check failed.
    if (updateAvailable())
        return QStringLiteral("Update Available");
    switch (m_updates.checkOutcome()) {
    case UpdateService::CheckOutcome::Failed: return QStringLiteral("Check Failed");
    case UpdateService::CheckOutcome::NoFeed: return QStringLiteral("No Update Feed");
    case UpdateService::CheckOutcome::Unavailable: return QStringLiteral("No Update for This Installation");
    // NotChecked, UpToDate and an Offered outcome with no offer held all fall through to "Up to
    // Date". Because every enumerator is listed with no default, a compiler warning can flag an
    // outcome added later.
    case UpdateService::CheckOutcome::NotChecked:
    case UpdateService::CheckOutcome::Offered:
    case UpdateService::CheckOutcome::UpToDate: break;
    }
    return QStringLiteral("Up to Date");
}

SoftwareUpdateState::Tone SoftwareUpdateState::badgeTone() const
{
    // These cases mirror badgeText(): Warning for an offer, NoFeed or Unavailable, Danger for
    // Failed, and Success for everything else.
    if (updateAvailable())
        return Tone::Warning;
    switch (m_updates.checkOutcome()) {
    case UpdateService::CheckOutcome::Failed: return Tone::Danger;
    case UpdateService::CheckOutcome::NoFeed:
    case UpdateService::CheckOutcome::Unavailable: return Tone::Warning;
    case UpdateService::CheckOutcome::NotChecked:
    case UpdateService::CheckOutcome::Offered:
    case UpdateService::CheckOutcome::UpToDate: break;
    }
    return Tone::Success;
}

QString SoftwareUpdateState::statusText() const
{
    return m_updates.lastCheckMessage().value_or(
        QStringLiteral("Keep your native deployment console updated automatically with zero downtime."));
}

SoftwareUpdateState::Tone SoftwareUpdateState::statusTone() const
{
    // Without a message the standing line is shown, and it is always Secondary whatever the
    // outcome.
    if (!m_updates.lastCheckMessage())
        return Tone::Secondary;
    switch (m_updates.checkOutcome()) {
    case UpdateService::CheckOutcome::Offered: return Tone::Warning;
    case UpdateService::CheckOutcome::Failed: return Tone::Danger;
    case UpdateService::CheckOutcome::NotChecked:
    case UpdateService::CheckOutcome::UpToDate:
    case UpdateService::CheckOutcome::NoFeed:
    case UpdateService::CheckOutcome::Unavailable: break;
    }
    return Tone::Secondary;
}

QString SoftwareUpdateState::channelText() const
{
    // Without a release feed the text depends only on whether testing options exist; the settings'
    // feed URL and key are not consulted.
    if (!m_updates.usesReleaseFeed())
        return m_updates.offersTestingOptions()
                   ? QStringLiteral("Release channel: built in and simulated (installs nothing).")
                   : QStringLiteral("Release channel: none (no update feed is configured).");
    const QString feed = QStringLiteral("Release feed: ") + m_settings.appcastFeedUrl().trimmed();
    // A blank key is tested before parsing is tried, so a missing key and a malformed key each get
    // their own explanation.
    if (m_settings.updatePublicKey().trimmed().isEmpty())
        return feed + QStringLiteral(" (no signing key configured: checks are refused).");
    if (!FeedSignature::parsePublicKey(m_settings.updatePublicKey()))
        return feed + QStringLiteral(" (the signing key is not an Ed25519 public key: checks are refused).");
    return feed + QStringLiteral(" (signed, SHA-256 checked).");
}

QString SoftwareUpdateState::installationText() const
{
    return m_updates.installation().summaryText();
}

QString SoftwareUpdateState::destinationText() const
{
    return m_updates.installation().destinationText();
}

bool SoftwareUpdateState::showsTestingOptions() const
{
    return m_updates.offersTestingOptions();
}

bool SoftwareUpdateState::isChecking() const
{
    return m_updates.isChecking();
}

bool SoftwareUpdateState::canCheck() const
{
    // A check is blocked both while one is already running and while an installation runs.
    return !m_updates.isChecking() && !m_updates.isInstalling();
}

bool SoftwareUpdateState::autoCheckUpdates() const
{
    return m_settings.autoCheckUpdates();
}

void SoftwareUpdateState::setAutoCheckUpdates(bool on)
{
    // When the checkbox echoes the current value, nothing is saved and no signal fires.
    if (on == m_settings.autoCheckUpdates())
        return;
    m_settings.setAutoCheckUpdates(on);
    // The new value is already set in the store before the save, and nothing reverts it if
    // saveConfig() reports an error.
    saved(m_settings.saveConfig().error);
}

bool SoftwareUpdateState::includeBetaUpdates() const
{
    return m_settings.includeBetaUpdates();
}

void SoftwareUpdateState::setIncludeBetaUpdates(bool on)
{
    if (on == m_settings.includeBetaUpdates())
        return;
    m_settings.setIncludeBetaUpdates(on);
    saved(m_settings.saveConfig().error);
}

void SoftwareUpdateState::saved(const QString& error)
{
    // An empty error clears any earlier problem, so one successful save hides a message left by a
    // failed one.
    if (error.isEmpty())
        m_saveProblem.reset();
    else
        m_saveProblem = QStringLiteral("✗ Not saved: ") + error;
    // The signal is emitted on success too, so a cleared problem disappears from the card.
    emit changed();
}

void SoftwareUpdateState::checkForUpdates()
{
    // This differs from simulateNextUpdate() only in the second argument, false here and true
    // there.
    if (canCheck())
        m_updates.startCheck(true, false);
}

void SoftwareUpdateState::simulateNextUpdate()
{
    if (canCheck())
        m_updates.startCheck(true, true);
}

void SoftwareUpdateState::resetVersion()
{
    // Resetting the version is gated like a check, so it never runs during a check or an
    // installation.
    if (canCheck())
        m_updates.resetVersionForTesting();
}

void SoftwareUpdateState::openInstallerImage()
{
    // Unlike the other actions, this is not gated by canCheck().
    m_updates.openDmgInFinder();
}
