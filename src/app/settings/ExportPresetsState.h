#pragma once

#include <QObject>
#include <QString>

#include <memory>

class SettingsStore;

// The export sheet: the presets' sharing text and its copy to the clipboard.
class ExportPresetsState : public QObject
{
    Q_OBJECT

public:
    static std::shared_ptr<ExportPresetsState> create(SettingsStore& settings);

    // The store's sharing text of every preset, or "{}" when it gives nothing.
    QString exportText() const;
    // Puts the sharing text on the clipboard as plain text; nothing when there is none.
    void copyToClipboard();

private:
    explicit ExportPresetsState(SettingsStore& settings);

    SettingsStore& m_settings;
};
