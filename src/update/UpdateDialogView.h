#pragma once

#include <QDialog>
#include <QList>

class BusyIndicator;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVariantAnimation;
class QWidget;
class SegmentedControl;
class UpdateDialogState;
class UpdateService;
class UpdateStepBadge;

// The sheet through which the user sees and applies an update of Velm itself: with a release on
// offer, the visual installer and the release notes above an action bar; otherwise the
// "up to date" face. A fixed 660 × 500 in its own dark palette, whatever the theme. It holds no
// update logic: it shows the service's state and forwards every action to it.
class UpdateDialogView : public QDialog
{
    Q_OBJECT

public:
    static constexpr int fixedWidth = 660;
    static constexpr int fixedHeight = 500;

    explicit UpdateDialogView(UpdateService& service, QWidget* parent = nullptr);
    ~UpdateDialogView() override;

    UpdateDialogState& state() const { return *m_state; }

signals:
    // The relaunch button: the window decides (a running deployment asks first).
    void relaunchRequested();

private:
    QWidget* buildTitleBar();
    QWidget* buildOfferFace();
    QWidget* buildInstallerPage();
    QWidget* buildNotesPage();
    QWidget* buildActionBar();
    QWidget* buildUpToDateFace();
    void startArrowAnimation();
    void refresh();

    UpdateDialogState* m_state = nullptr;

    QLabel* m_versionBadge = nullptr;
    QStackedWidget* m_faces = nullptr;
    QWidget* m_offerFace = nullptr;
    QWidget* m_upToDateFace = nullptr;

    SegmentedControl* m_tabs = nullptr;
    QLabel* m_simulationNotice = nullptr;
    QLabel* m_updatingLabel = nullptr;
    QStackedWidget* m_pages = nullptr;
    QLabel* m_sourceName = nullptr;
    QLabel* m_sourceVersion = nullptr;
    QLabel* m_destinationName = nullptr;
    QLabel* m_destinationDetail = nullptr;
    QWidget* m_manualCommandRow = nullptr;
    QLabel* m_manualCommandFolder = nullptr;
    QLabel* m_manualCommand = nullptr;
    QPushButton* m_testUpdateFlowButton = nullptr;
    QWidget* m_arrowBox = nullptr;
    QLabel* m_arrow = nullptr;
    QVariantAnimation* m_arrowForth = nullptr;
    QLabel* m_progressDot = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QList<UpdateStepBadge*> m_badges;
    QLabel* m_statusIcon = nullptr;
    QLabel* m_stepMessage = nullptr;
    BusyIndicator* m_statusSpinner = nullptr;
    QLabel* m_notesTitle = nullptr;
    QPlainTextEdit* m_notes = nullptr;

    QPushButton* m_installButton = nullptr;
    BusyIndicator* m_installSpinner = nullptr;
    QPushButton* m_relaunchButton = nullptr;

    QLabel* m_verdictEmblem = nullptr;
    QLabel* m_verdictHeading = nullptr;
    QLabel* m_upToDateVersion = nullptr;
    QLabel* m_verdictDetail = nullptr;
};
