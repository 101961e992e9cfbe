#pragma once

#include "model/ProjectPreset.h"
#include "store/SettingsStore.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class DiagnosticsState;
class ExportPresetsState;
class ImportPresetsState;
class SoftwareUpdateState;
class UpdateService;

// The state of the "Settings & Status" screen: the credential fields bound live to the settings
// store, the checks of the addresses, Save and its notice, the presets with their export and
// import sheets, and the health check (DiagnosticsState). Owned through std::shared_ptr like
// every screen state.
class SettingsState : public QObject, public std::enable_shared_from_this<SettingsState>
{
    Q_OBJECT

public:
    // The credential fields are the settings store's own.
    using Field = SettingsStore::Field;

    struct Notice
    {
        QString text;
        bool ok = false;
    };

    static std::shared_ptr<SettingsState> create();
    static std::shared_ptr<SettingsState> create(SettingsStore& settings);
    static std::shared_ptr<SettingsState> create(SettingsStore& settings, UpdateService& updates);
    ~SettingsState() override;

    // What the screen does each time it is shown: a health check.
    void appear();

    std::shared_ptr<DiagnosticsState> diagnostics() const { return m_diagnostics; }
    std::shared_ptr<ExportPresetsState> exportSheet() const { return m_export; }
    std::shared_ptr<ImportPresetsState> importSheet() const { return m_import; }
    SoftwareUpdateState* softwareUpdate() const { return m_softwareUpdate; }

    // "v1.0.0 (Build 100)": the update service's version.
    QString versionText() const;
    // The Bitbucket card's host line: the host of the API address in use and the workspace in
    // parentheses.
    QString bitbucketHostLine() const;

    // Credentials (the addresses, accounts and secrets): typing changes the setting at once;
    // nothing is written before save(). Other fields read empty and are not set here.
    QString text(Field field) const;
    void setText(Field field, const QString& value);
    static bool isAddress(Field field);
    // Why an address field's text cannot be used, or nothing (an empty address is allowed).
    std::optional<QString> problem(Field field) const;
    // The same check for any text: an absolute http or https address with a host.
    static std::optional<QString> addressProblem(const QString& text);
    // How the Save notice names a field ("Jira Base URL").
    static QString fieldName(Field field);

    // Writes the secrets to the vault and every setting to the configuration file, unless an
    // address is wrong; the notice says what happened.
    void save();
    // While Save waits for its audit record to be written.
    bool isSaving() const { return m_saving; }
    std::optional<Notice> saveNotice() const { return m_saveNotice; }

    // Where the secrets are kept
    using SecretPlace = SettingsStore::SecretPlace;
    SecretPlace secretPlace() const { return m_settings.secretPlace(); }
    // The Security card's line: "Secrets: System keyring (GNOME Keyring)" / "Secrets: Encrypted
    // vault file".
    QString secretPlaceLine() const;
    // Whether the system keyring can be chosen in this session.
    bool keyringAvailable() const;
    // Moves the secrets to `place` (nothing when they are there); the place notice says how it went.
    void chooseSecretPlace(SecretPlace place);
    bool isMovingSecrets() const { return m_moving; }
    // What the last move did, or why the keyring's secrets could not be read.
    std::optional<Notice> placeNotice() const;

    // Presets
    QList<ProjectPreset> presets() const;
    // "<n> Presets active in your profile"
    QString presetCountText() const;
    // Deletes the preset with this identifier (if it is still there) and saves; a failed save
    // is shown as the notice of the presets list.
    void deletePreset(const QString& presetId);
    std::optional<QString> presetNotice() const { return m_presetNotice; }

    // Sheets
    bool showExportModal() const { return m_showExportModal; }
    void setShowExportModal(bool shown);
    bool showImportModal() const { return m_showImportModal; }
    void setShowImportModal(bool shown);
    void openExport() { setShowExportModal(true); }
    // Clears the import sheet, then shows it.
    void openImport();

signals:
    void changed();
    // A setting shown on the screen changed (typed here or set elsewhere).
    void settingsChanged();

private:
    SettingsState(SettingsStore& settings, UpdateService& updates);
    QCoro::Task<> saveAndRecord();
    QCoro::Task<> moveSecrets(SecretPlace place);

    SettingsStore& m_settings;
    UpdateService& m_updates;
    SoftwareUpdateState* m_softwareUpdate = nullptr;
    std::shared_ptr<DiagnosticsState> m_diagnostics;
    std::shared_ptr<ExportPresetsState> m_export;
    std::shared_ptr<ImportPresetsState> m_import;
    std::optional<Notice> m_saveNotice;
    std::optional<QString> m_presetNotice;
    bool m_saving = false;
    bool m_moving = false;
    std::optional<Notice> m_placeNotice;
    bool m_showExportModal = false;
    bool m_showImportModal = false;
};
