#pragma once

#include "model/WorkflowTarget.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class AddPresetDialog;
class ChangePreviewDialog;
class ConsoleView;
class InlineNotice;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class ProbeDialog;
class SegmentedControl;
class Toast;
class WorkflowState;
struct LiveProbeResult;
struct BitbucketCommit;

// The Workflow tab: one scrolling page on which the operator assembles a deployment target,
// checks it in the summary card, starts the one-click pipeline and follows its console.
class WorkflowView : public QWidget
{
    Q_OBJECT

public:
    // A screen of its own state, which starts with `initialTarget` (tests, previews).
    explicit WorkflowView(const std::optional<WorkflowTarget>& initialTarget, QWidget* parent = nullptr);
    // A screen that shows the window's state, which outlives it.
    explicit WorkflowView(std::shared_ptr<WorkflowState> state, QWidget* parent = nullptr);
    ~WorkflowView() override;

    // A new hand-off while the screen is shown: it replaces the draft.
    void setInitialTarget(const std::optional<WorkflowTarget>& target);

    std::shared_ptr<WorkflowState> state() const { return m_state; }

    // Open the toast and the dialogs in a given state (screenshots, demos).
    void presentToast(const QString& message);
    void presentProbe(const QString& url, const LiveProbeResult& result);
    void presentChangePreview(const QList<BitbucketCommit>& commits, bool loading);
    void presentAddPreset();

private:
    void buildPage();
    QWidget* buildRecentBar();
    QWidget* buildEnvironmentCard();
    QWidget* buildProjectCard();
    QWidget* buildGitCard();
    QWidget* buildJiraCard();
    QWidget* buildSummaryCard();
    QWidget* buildConsoleCard();
    // A text field of the form, named after its visible caption.
    QLineEdit* addField(QWidget* owner, QHBoxLayout* row, int field, QLabel* label, const QString& placeholder,
                        const QString& objectName);
    QPushButton* toolButton(QWidget* owner, const QString& symbol, const QString& help, const QString& objectName);

    void refreshForm();
    void refreshSummary();
    void refreshPresets();
    void refreshRecent();
    void refreshConsole();
    void onConsoleLineAppended(const QString& line);
    void onLogFilterChanged();
    void refreshConsoleCounts();
    void refreshRun();
    void refreshToast();
    void refreshDialogs();
    void restyle();

    std::shared_ptr<WorkflowState> m_state;

    InlineNotice* m_rollbackBanner = nullptr;
    QWidget* m_recentBar = nullptr;
    QHBoxLayout* m_recentChips = nullptr;
    SegmentedControl* m_environment = nullptr;
    QComboBox* m_presetPicker = nullptr;
    QList<QPair<int, QLineEdit*>> m_fields;
    QPushButton* m_jiraCopy = nullptr;
    QCheckBox* m_healthSwitch = nullptr;
    QLineEdit* m_healthUrl = nullptr;

    QLabel* m_summaryZone = nullptr;
    QLabel* m_summaryProject = nullptr;
    QLabel* m_summaryGitRef = nullptr;
    QLabel* m_summaryCommit = nullptr;
    QLabel* m_summaryJira = nullptr;
    QLabel* m_summaryHealth = nullptr;
    QPushButton* m_summaryGitRefCopy = nullptr;
    QPushButton* m_summaryCommitCopy = nullptr;
    QPushButton* m_summaryJiraCopy = nullptr;

    QPushButton* m_execute = nullptr;
    QLabel* m_executeRefusal = nullptr;
    QProgressBar* m_executeProgress = nullptr;
    QPushButton* m_stop = nullptr;

    QLabel* m_elapsed = nullptr;
    SegmentedControl* m_logFilter = nullptr;
    QStackedWidget* m_consoleStack = nullptr;
    ConsoleView* m_console = nullptr;

    Toast* m_toast = nullptr;
    QPointer<AddPresetDialog> m_addPresetDialog;
    QPointer<ProbeDialog> m_probeDialog;
    QPointer<ChangePreviewDialog> m_previewDialog;
};
