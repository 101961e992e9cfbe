/*
 * Holds the import sheet's text and message and runs the import into the settings store. The
 * setter emits changed only on a real change, and importPresets sets one of three messages:
 * rejected JSON, imported but not saved, or success. Only a fully saved import starts a
 * single-shot timer, whose timeout is forwarded as closeRequested. reset() stops that timer, so a
 * close left pending by an earlier import cannot hit a sheet that has just been reopened.
 */
#include "app/settings/ImportPresetsState.h"

#include "platform/Waits.h"
#include "store/AuditTrail.h"
#include "store/SettingsStore.h"
#include "ui/Clipboard.h"

#include <QTimer>

#include <chrono>

using namespace std::chrono_literals;

namespace {

constexpr auto CloseAfterSuccess = 1200ms;

bool isSpaceOrTab(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

} // namespace

std::shared_ptr<ImportPresetsState> ImportPresetsState::create(SettingsStore& settings)
{
    // The constructor is private, so the shared pointer is built from a plain new here rather than
    // through std::make_shared.
    return std::shared_ptr<ImportPresetsState>(new ImportPresetsState(settings));
}

ImportPresetsState::ImportPresetsState(SettingsStore& settings)
    : m_settings(settings)
    , m_closeTimer(new QTimer(this))
{
    // The timer is a child of this object, so it is deleted with it, and it fires once per start.
    m_closeTimer->setSingleShot(true);
    // The timeout is forwarded signal to signal; whoever listens to closeRequested decides what
    // closing means.
    connect(m_closeTimer, &QTimer::timeout, this, &ImportPresetsState::closeRequested);
}

void ImportPresetsState::setImportJsonText(const QString& text)
{
    // Equal text returns early, so the dialog echoing back the text it just sent does not emit
    // changed again.
    if (text == m_importJsonText)
        return;
    m_importJsonText = text;
    emit changed();
}

bool ImportPresetsState::isSuccessMessage() const
{
    return m_importMessage && m_importMessage->contains(QLatin1String("Successfully"));
}

void ImportPresetsState::reset()
{
    // Stopping first means a success from the last opening cannot close the sheet after it
    // reopens.
    m_closeTimer->stop();
    m_importJsonText.clear();
    m_importMessage.reset();
    emit changed();
}

void ImportPresetsState::pasteFromClipboard()
{
    // A clipboard with no text leaves the current text and message as they are.
    if (const std::optional<QString> text = Clipboard::text())
        setImportJsonText(*text);
}

bool ImportPresetsState::canImport() const
{
    // For example, "  \t " gives false, while " [" gives true at the '['. A newline counts as
    // content here.
    for (const QChar c : m_importJsonText) {
        if (!isSpaceOrTab(c))
            return true;
    }
    return false;
}

void ImportPresetsState::importPresets()
{
    // Import with nothing to import does nothing and emits nothing.
    if (!canImport())
        return;
    SaveOutcome saved;
    // success tells whether the store accepted the JSON; saved, filled by the same call, tells
    // whether writing it out worked.
    const auto [success, count] = m_settings.importPresetsJSON(m_importJsonText, &saved);
    if (!success) {
        // The message stays until the next import, paste result or reset; the sheet stays open.
        m_importMessage = QStringLiteral("Invalid JSON format. Please verify the presets schema.");
        emit changed();
        return;
    }
    if (!saved.ok()) {
        // The presets are in this profile until Velm quits, but not on disk: the sheet stays.
        m_importMessage = QStringLiteral("Imported ") + QString::number(count) +
                          QStringLiteral(" new presets, but they could not be saved (") + saved.error +
                          QStringLiteral(").");
        emit changed();
        return;
    }
    // An import that adds nothing writes no audit entry. A count of 1 reads "1 preset imported
    // from shared JSON."
    if (count > 0)
        AuditTrail::record(AuditTrail::PresetsImported, AuditTrail::SettingsSource,
                           QString::number(count) +
                               (count == 1 ? QStringLiteral(" preset") : QStringLiteral(" presets")) +
                               QStringLiteral(" imported from shared JSON."));
    m_importMessage =
        QStringLiteral("Successfully imported ") + QString::number(count) + QStringLiteral(" new presets!");
    emit changed();
    // The close is scheduled only on this path and only after changed has shown the success; the
    // delay is CloseAfterSuccess passed through Waits::scaled.
    m_closeTimer->start(Waits::scaled(CloseAfterSuccess));
}
