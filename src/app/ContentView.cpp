#include "app/ContentView.h"

#include "app/CommandPaletteView.h"
#include "app/ContentState.h"
#include "app/HeaderView.h"
#include "app/QuitController.h"
#include "app/settings/SettingsView.h"
#include "browsers/bitbucket/BitbucketView.h"
#include "browsers/history/HistoryView.h"
#include "browsers/jenkins/JenkinsView.h"
#include "browsers/jira/JiraView.h"
#include "pipeline/DeploymentPipeline.h"
#include "store/AuditTrail.h"
#include "store/StoreEvents.h"
#include "ui/Accessible.h"
#include "ui/DesktopNotifier.h"
#include "ui/NoticeBanner.h"
#include "ui/NotificationCenter.h"
#include "ui/SheetFollower.h"
#include "ui/Theme.h"
#include "ui/ThemeColors.h"
#include "update/UpdateDialogView.h"
#include "update/UpdateService.h"
#include "workflow/DesktopDeploymentAlerts.h"
#include "workflow/WorkflowState.h"
#include "workflow/WorkflowView.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QKeySequence>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

ContentView::ContentView(QWidget* parent)
    : QWidget(parent)
    , m_state(new ContentState(this))
    , m_quit(new QuitController(DeploymentPipeline::shared(), this))
{
    setObjectName(QStringLiteral("contentView"));
    // A top-level plain widget would be announced as a filler, not as the application's window.
    Accessible::setRole(this, QAccessible::Window);
    setMinimumSize(1080, 700);
    DesktopDeploymentAlerts::install(DeploymentPipeline::shared());
    // A run's alert points at the window's lower right corner, away from the header's buttons.
    QPointer<ContentView> window(this);
    DesktopNotifier::setAnchor([window]() -> std::optional<QPoint> {
        if (!window || !window->isVisible())
            return std::nullopt;
        return window->alertAnchor();
    });
    // The question "stop waiting and quit?" answers itself when the run ends: nothing is left to
    // wait for, so it closes and quitting goes on.
    connect(&DeploymentPipeline::shared(), &DeploymentPipeline::deployingChanged, this, [this](bool deploying) {
        if (deploying || !m_quitQuestion)
            return;
        m_quitQuestion->close();
        m_quit->stopRunAndQuit();
    });

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_header = new HeaderView(*m_state, this);
    m_layout->addWidget(m_header);
    m_notices = new NoticeBanner(this);
    m_layout->addWidget(m_notices);
    // The stores announce damaged files set aside and failed saves, whoever caused them; those
    // raised before the window existed wait in the pending list.
    StoreEvents& storeEvents = StoreEvents::shared();
    connect(&storeEvents, &StoreEvents::fileSetAside, this, &ContentView::showFileSetAside);
    connect(&storeEvents, &StoreEvents::fileSetAside, this, &AuditTrail::recordFileSetAside);
    connect(&storeEvents, &StoreEvents::saveFailed, this, [this](const QString& what, const QString& reason) {
        showSaveFailed(QStringLiteral("the ") + what, reason);
    });
    for (const StoreNotice& notice : storeEvents.takePending()) {
        if (notice.kind == StoreNotice::Kind::FileSetAside) {
            showFileSetAside(notice.subject, notice.detail);
            AuditTrail::recordFileSetAside(notice.subject, notice.detail);
        } else
            showSaveFailed(QStringLiteral("the ") + notice.subject, notice.detail);
    }

    connect(m_state, &ContentState::activeTabChanged, this, &ContentView::showScreen);
    connect(m_state, &ContentState::commandPaletteOpenChanged, this, &ContentView::onPaletteOpenChanged);
    connect(m_state, &ContentState::workflowTargetChanged, this, &ContentView::onWorkflowTargetChanged);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));

    // The update service asks for its dialog, reports a release feed it could not use, and asks
    // to quit once the relaunched instance has started.
    UpdateService& updates = UpdateService::shared();
    connect(&updates, &UpdateService::changed, this, &ContentView::syncUpdateDialog);
    connect(&updates, &UpdateService::checkFailed, this,
            [this](const QString& message) { m_notices->showNotice(message, true); });
    connect(&updates, &UpdateService::terminationRequested, m_quit, &QuitController::stopRunAndQuit);

    installShortcuts();
    installEditActions();
    showScreen(m_state->activeTab());
    syncUpdateDialog();
}

ContentView::~ContentView()
{
    // The dialog goes with the window without telling the service.
    SheetFollower::release(this, m_updateDialog);
}

CommandPaletteView* ContentView::commandPalette() const
{
    return m_palette.data();
}

void ContentView::installShortcuts()
{
    auto add = [this](const QKeySequence& keys, auto&& slot) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, slot);
    };
    // Qt maps Ctrl to the Command key on macOS.
    add(QKeySequence(Qt::CTRL | Qt::Key_K), [this] { m_state->toggleCommandPalette(); });
    const QList<NavTab> tabs = NavTabs::allCases();
    for (int i = 0; i < tabs.size(); ++i) {
        const NavTab tab = tabs.at(i);
        add(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + i)), [this, tab] { m_state->setActiveTab(tab); });
    }
    auto postDeploy = [] {
        NotificationCenter::instance().post(Notifications::TriggerWorkflowDeploy);
    };
    add(QKeySequence(Qt::CTRL | Qt::Key_Return), postDeploy);
    add(QKeySequence(Qt::CTRL | Qt::Key_Enter), postDeploy);
    add(QKeySequence(Qt::CTRL | Qt::Key_R),
        [] { NotificationCenter::instance().post(Notifications::RefreshActiveView); });
}

void ContentView::installEditActions()
{
    // The Edit commands go to whichever widget has the focus. Text fields handle these keys
    // themselves first; the actions serve the menu and the other widgets that offer them.
    struct EditCommand
    {
        const char* text;
        QKeySequence::StandardKey key;
        const char* slot;
    };
    const EditCommand commands[] = {
        {"Undo", QKeySequence::Undo, "undo"},    {"Redo", QKeySequence::Redo, "redo"},
        {"Cut", QKeySequence::Cut, "cut"},       {"Copy", QKeySequence::Copy, "copy"},
        {"Paste", QKeySequence::Paste, "paste"}, {"Select All", QKeySequence::SelectAll, "selectAll"}};
    for (const EditCommand& command : commands) {
        auto* action = new QAction(QString::fromLatin1(command.text), this);
        action->setObjectName(QString::fromLatin1(command.slot) + QStringLiteral("Action"));
        action->setShortcut(command.key);
        action->setShortcutContext(Qt::WindowShortcut);
        const QByteArray slot(command.slot);
        const QByteArray signature = QByteArray(slot).append("()");
        connect(action, &QAction::triggered, this, [slot, signature] {
            // Only a widget that has the command gets it (text fields, lists); with a scroll area
            // or a button focused, the command does nothing.
            QWidget* focus = QApplication::focusWidget();
            if (focus && focus->metaObject()->indexOfMethod(signature.constData()) >= 0)
                QMetaObject::invokeMethod(focus, slot.constData());
        });
        addAction(action);
        m_editActions.append(action);
    }
}

void ContentView::setMenuBar(QMenuBar* menuBar)
{
    m_layout->setMenuBar(menuBar);
}

QWidget* ContentView::createScreen(NavTab tab)
{
    switch (tab) {
    case NavTab::Workflow: {
        if (!m_workflow)
            m_workflow = WorkflowState::create(std::nullopt, m_state->runConsole());
        // A hand-off replaces the draft, once.
        if (std::optional<WorkflowTarget> handOff = m_state->takePendingHandOff())
            m_workflow->setInitialTarget(handOff);
        return new WorkflowView(m_workflow, this);
    }
    case NavTab::Bitbucket: {
        ContentState* state = m_state;
        return new BitbucketView(
            [state](const std::optional<QString>& repoSlug, const std::optional<QString>& gitRef) {
                state->bitbucketSendToWorkflow(repoSlug, gitRef);
            },
            this);
    }
    case NavTab::History: {
        ContentState* state = m_state;
        return new HistoryView([state](const DeploymentRecord& record) { state->historyRollback(record); }, this);
    }
    case NavTab::Jenkins: {
        ContentState* state = m_state;
        return new JenkinsView([state](NavTab target) { state->setActiveTab(target); },
                               [state](const QString& jobPath) { state->jenkinsSelectJobForDeploy(jobPath); }, this);
    }
    case NavTab::Jira: {
        ContentState* state = m_state;
        return new JiraView(
            [state](const QString& issueKey, const QString& summary) { state->jiraSendToWorkflow(issueKey, summary); },
            [state](const QString& issueKey, const QString& summary, const QString& repoSlug, const QString& gitRef) {
                state->jiraSendToWorkflowWithGit(issueKey, summary, repoSlug, gitRef);
            },
            this);
    }
    case NavTab::Settings: return new SettingsView(this);
    }
    return nullptr;
}

void ContentView::showScreen(NavTab tab)
{
    // Focus inside the screen being dropped would otherwise fall on whatever is next in the
    // chain (the header), or nowhere.
    QWidget* focus = QApplication::focusWidget();
    if (m_screen) {
        m_layout->removeWidget(m_screen);
        m_screen->hide();
        // Its state objects stay alive for as long as their running coroutines need them.
        m_screen->deleteLater();
    }
    m_screen = createScreen(tab);
    m_layout->addWidget(m_screen, 1);
    m_screen->show();
    if (m_palette) {
        // The palette gives the focus to the new screen when it closes.
        m_palette->raise();
        m_focusBeforePalette = nullptr;
        return;
    }
    // The header's tab button keeps the focus that switched with it (Space on a tab); a switch
    // from anywhere else (a shortcut, the palette, a hand-off) goes to the new screen's first
    // control.
    if (focus && m_header->isAncestorOf(focus))
        return;
    if (QWidget* first = Accessible::firstFocusable(m_screen))
        first->setFocus(Qt::TabFocusReason);
}

void ContentView::onWorkflowTargetChanged()
{
    // A shown workflow screen re-applies a changed target; another tab gets it when rebuilt.
    if (auto* workflow = qobject_cast<WorkflowView*>(m_screen.data()); workflow && m_state->workflowTarget())
        workflow->setInitialTarget(m_state->workflowTarget());
}

void ContentView::showFileSetAside(const QString& originalPath, const QString& keptAsPath)
{
    m_notices->showNotice(QDir::toNativeSeparators(originalPath) +
                              QStringLiteral(" could not be read and was set aside as ") +
                              QDir::toNativeSeparators(keptAsPath) + QLatin1Char('.'),
                          false);
}

void ContentView::showSaveFailed(const QString& what, const QString& reason)
{
    QString text = QStringLiteral("Could not save ") + what;
    if (!reason.isEmpty())
        text += QStringLiteral(" (") + reason + QLatin1Char(')');
    m_notices->showNotice(text + QLatin1Char('.'), true);
}

QPoint ContentView::alertAnchor() const
{
    constexpr int margin = 24;
    return mapToGlobal(QPoint(width() - margin, height() - margin));
}

void ContentView::closeEvent(QCloseEvent* event)
{
    if (m_quit->isQuitting()) {
        event->ignore(); // already leaving once the stopped run has finished
        return;
    }
    if (DeploymentPipeline::shared().isDeploying()) {
        event->ignore();
        askBeforeQuitting();
        return;
    }
    event->accept();
}

void ContentView::askBeforeQuitting()
{
    if (m_quitQuestion) {
        m_quitQuestion->raise();
        return;
    }
    auto* question =
        new QMessageBox(QMessageBox::Warning, QStringLiteral("Quit Velm"),
                        QStringLiteral("A deployment is running. Stop waiting and quit?"), QMessageBox::NoButton, this);
    question->setObjectName(QStringLiteral("quitWhileRunningDialog"));
    question->setInformativeText(QStringLiteral("The run is recorded as aborted; the Jenkins build itself goes on."));
    QPushButton* quit = question->addButton(QStringLiteral("Stop and Quit"), QMessageBox::AcceptRole);
    quit->setObjectName(QStringLiteral("quitStopButton"));
    QPushButton* cancel = question->addButton(QMessageBox::Cancel);
    cancel->setObjectName(QStringLiteral("quitCancelButton"));
    question->setDefaultButton(cancel);
    question->setAttribute(Qt::WA_DeleteOnClose);
    connect(question, &QMessageBox::buttonClicked, this, [this, quit](QAbstractButton* clicked) {
        if (clicked == quit)
            m_quit->stopRunAndQuit();
    });
    m_quitQuestion = question;
    question->open();
}

UpdateDialogView* ContentView::updateDialog() const
{
    return m_updateDialog.data();
}

void ContentView::syncUpdateDialog()
{
    // A new dialog for every time the service asks for one. Escape and the close buttons alike:
    // the service stops asking for it.
    SheetFollower::follow<UpdateDialogView>(
        this, m_updateDialog, UpdateService::shared().showUpdateDialog(),
        [this] {
            auto* dialog = new UpdateDialogView(UpdateService::shared(), this);
            connect(dialog, &UpdateDialogView::relaunchRequested, this, &ContentView::relaunchForUpdate);
            return dialog;
        },
        [] { UpdateService::shared().setShowUpdateDialog(false); },
        // After a tab switch meanwhile, to the screen shown now.
        [this] { return m_screen.data(); });
}

void ContentView::relaunchForUpdate()
{
    if (!DeploymentPipeline::shared().isDeploying()) {
        UpdateService::shared().relaunchApp();
        return;
    }
    if (m_relaunchQuestion) {
        m_relaunchQuestion->raise();
        return;
    }
    auto* question = new QMessageBox(QMessageBox::Warning, QStringLiteral("Relaunch Velm"),
                                     QStringLiteral("A deployment is running. Stop it and relaunch Velm?"),
                                     QMessageBox::NoButton, this);
    question->setObjectName(QStringLiteral("relaunchWhileRunningDialog"));
    question->setInformativeText(QStringLiteral("The run is recorded as aborted; the Jenkins build itself goes on."));
    QPushButton* relaunch = question->addButton(QStringLiteral("Stop and Relaunch"), QMessageBox::AcceptRole);
    relaunch->setObjectName(QStringLiteral("relaunchStopButton"));
    QPushButton* cancel = question->addButton(QMessageBox::Cancel);
    cancel->setObjectName(QStringLiteral("relaunchCancelButton"));
    question->setDefaultButton(cancel);
    question->setAttribute(Qt::WA_DeleteOnClose);
    connect(question, &QMessageBox::buttonClicked, this, [this, relaunch](QAbstractButton* clicked) {
        if (clicked == relaunch)
            m_quit->stopRunThen([] { UpdateService::shared().relaunchApp(); });
    });
    m_relaunchQuestion = question;
    question->open();
}

void ContentView::onPaletteOpenChanged(bool open)
{
    if (open) {
        if (m_palette)
            return;
        m_focusBeforePalette = QApplication::focusWidget();
        m_palette = new CommandPaletteView(*m_state, this);
        m_palette->setGeometry(rect());
        auto* effect = new QGraphicsOpacityEffect(m_palette);
        m_palette->setGraphicsEffect(effect);
        auto* fade = new QPropertyAnimation(effect, "opacity", m_palette);
        fade->setDuration(140);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        m_palette->show();
        m_palette->raise();
        fade->start();
        return;
    }
    if (m_palette) {
        m_palette->hide();
        m_palette->deleteLater();
        m_palette = nullptr;
        // Back where the palette was summoned from; after a tab switch, the new screen's first control.
        Accessible::restoreFocus(m_focusBeforePalette, m_screen);
        m_focusBeforePalette = nullptr;
    }
}

void ContentView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_palette)
        m_palette->setGeometry(rect());
}

void ContentView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ThemeColors::bg(Theme::isDark()));
}
