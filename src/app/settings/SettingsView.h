/*
 * Declares a page widget that shares ownership of a SettingsState and builds its layout through
 * separate builder methods, each returning one card or row. Display updates are split into refresh
 * helpers by area. Widgets are kept as raw child pointers, looked up by service or field. The
 * export, import and delete dialogs are held through QPointer, so each reads null once Qt destroys
 * it.
 */
#pragma once

#include "app/settings/DiagnosticsState.h"
#include "app/settings/SettingsState.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QWidget>

#include <memory>

class CredentialGroup;
class ExportPresetsDialog;
class HealthCard;
class ImportPresetsDialog;
class QComboBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class SoftwareUpdateSection;

// The "Settings & Status" tab: one scrolling page with the version, the vault, the live health
// of the three services and the ledger, the credentials with Save, the team presets with their
// export and import sheets, and the software updates.
class SettingsView : public QWidget
{
    Q_OBJECT

public:
    // Takes no state argument, so the state it uses is chosen in the implementation.
    explicit SettingsView(QWidget* parent = nullptr);
    // A screen of a state given (a store of its own, in tests).
    explicit SettingsView(std::shared_ptr<SettingsState> state, QWidget* parent = nullptr);
    ~SettingsView() override;

    // Returns the shared pointer itself, so a caller shares ownership with the view rather than
    // borrowing it.
    std::shared_ptr<SettingsState> state() const { return m_state; }

private:
    QWidget* buildHeaderCard();
    QWidget* buildVaultCard();
    QWidget* buildHealthSection();
    QWidget* buildCredentialsSection();
    QWidget* buildSaveRow();
    QWidget* buildSharingCard();
    // Builds the credential group for one service; the groups are kept in m_groups keyed by that
    // service.
    CredentialGroup* buildGroup(DiagnosticsState::Service service);
    // Ties one SettingsState field to a line edit inside the group; the placeholder defaults to an
    // empty string.
    void bindField(CredentialGroup* group, SettingsState::Field field, const QString& label, const QString& name,
                   const QString& placeholder = {});

    void refresh();
    void refreshFields();
    void refreshSecretPlace();
    void refreshHealth();
    void refreshPresets();
    void refreshDialogs();
    void askToDeletePreset(const ProjectPreset& preset);

    std::shared_ptr<SettingsState> m_state;

    QLabel* m_versionLabel = nullptr;
    SoftwareUpdateSection* m_updateSection = nullptr;
    QLabel* m_secretPlaceLabel = nullptr;
    QLabel* m_vaultTitle = nullptr;
    QLabel* m_vaultBadge = nullptr;
    QLabel* m_vaultDescription = nullptr;
    QLabel* m_vaultStorage = nullptr;
    QComboBox* m_secretPlaceCombo = nullptr;
    QLabel* m_secretPlaceNotice = nullptr;
    QPushButton* m_healthButton = nullptr;
    QProgressBar* m_healthProgress = nullptr;
    // One health card per service; the local card is held apart because it is not keyed by a
    // service.
    QMap<DiagnosticsState::Service, HealthCard*> m_healthCards;
    HealthCard* m_localCard = nullptr;
    QMap<DiagnosticsState::Service, CredentialGroup*> m_groups;
    // Kept as an ordered list of field and edit pairs rather than a map, so fields stay in the
    // order they were bound.
    QList<QPair<SettingsState::Field, QLineEdit*>> m_fields;
    QList<CredentialGroup*> m_fieldGroups;
    QPushButton* m_saveButton = nullptr;
    QLabel* m_saveNotice = nullptr;
    QLabel* m_presetCount = nullptr;
    QVBoxLayout* m_presetRows = nullptr;
    QLabel* m_presetNotice = nullptr;
    // The presets currently drawn as rows in m_presetRows.
    QList<ProjectPreset> m_shownPresets;
    QPushButton* m_exportButton = nullptr;
    QPushButton* m_importButton = nullptr;

    // QPointer turns null when its dialog is deleted, so a non-null value means that sheet still
    // exists.
    QPointer<ExportPresetsDialog> m_exportDialog;
    QPointer<ImportPresetsDialog> m_importDialog;
    QPointer<QMessageBox> m_deleteQuestion;
};
