/*
 * A thin layer over a SettingsStore held by reference, so the store must outlive it. Each call
 * reads exportPresetsJSON afresh.
 */
#include "app/settings/ExportPresetsState.h"

#include "store/SettingsStore.h"
#include "ui/Clipboard.h"

std::shared_ptr<ExportPresetsState> ExportPresetsState::create(SettingsStore& settings)
{
    return std::shared_ptr<ExportPresetsState>(new ExportPresetsState(settings));
}

ExportPresetsState::ExportPresetsState(SettingsStore& settings)
    : m_settings(settings)
{}

QString ExportPresetsState::exportText() const
{
    return m_settings.exportPresetsJSON().value_or(QStringLiteral("{}"));
}

void ExportPresetsState::copyToClipboard()
{
    // The store is read again here rather than reusing the dialog's text, so the copy matches the
    // store's current state.
    const std::optional<QString> text = m_settings.exportPresetsJSON();
    if (!text)
        return;
    Clipboard::copy(*text);
}
