#include "app/AppDelegate.h"

#include "app/ContentView.h"
#include "app/StatusItem.h"
#include "store/SettingsStore.h"
#include "ui/Icons.h"
#include "ui/NotificationCenter.h"
#include "ui/ThemeColors.h"
#include "update/InstalledVersion.h"
#include "update/UpdateService.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

namespace {

// Menu texts treat "&" as a mnemonic mark.
QString menuText(const QString& text)
{
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString processName()
{
    return QGuiApplication::applicationDisplayName();
}

constexpr int quickPresetCount = 5;

QString aboutVersion()
{
    const UpdateService& updates = UpdateService::shared();
    return InstalledVersion{updates.currentVersion(), updates.currentBuild()}.badgeText();
}

} // namespace

AppDelegate::AppDelegate(ContentView& window, std::unique_ptr<StatusItem> statusItem, QObject* parent)
    : AppDelegate(window, std::move(statusItem), SettingsStore::shared(), parent)
{}

AppDelegate::AppDelegate(ContentView& window, std::unique_ptr<StatusItem> statusItem, SettingsStore& settings,
                         QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_settings(settings)
    , m_statusItem(std::move(statusItem))
{
    if (m_statusItem)
        connect(m_statusItem.get(), &StatusItem::activated, this, &AppDelegate::openMainWindow);
    connect(&UpdateService::shared(), &UpdateService::changed, this, &AppDelegate::refreshUpdateActions);
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    setupMainMenu();
    setupStatusBarItem();
}

void AppDelegate::setupStatusBarItem()
{
    // No status area on this desktop: the item stays absent and the window is all there is.
    if (!m_statusItem || !m_statusItem->isAvailable())
        return;
    updateStatusBarMenu();
    m_statusItem->show(
        Icons::icon(QStringLiteral("point.3.filled.connected.trianglepath.dotted"), ThemeColors::accent()),
        QStringLiteral("Velm"), m_statusMenu.get());
    m_statusItemShown = true;
}

void AppDelegate::updateStatusBarMenu()
{
    auto menu = std::make_unique<QMenu>();
    menu->setObjectName(QStringLiteral("statusMenu"));
    QAction* caption = menu->addAction(QStringLiteral("Velm Orchestrator (Ready)"));
    caption->setObjectName(QStringLiteral("statusCaptionAction"));
    caption->setEnabled(false);
    menu->addSeparator();
    addAction(menu.get(), QStringLiteral("Open Velm Console"), QStringLiteral("openConsoleAction"),
              QKeySequence(Qt::CTRL | Qt::Key_D), &AppDelegate::openMainWindow);
    m_statusUpdateAction =
        addAction(menu.get(), QStringLiteral("Check for Updates..."), QStringLiteral("checkForUpdatesAction"),
                  QKeySequence(Qt::CTRL | Qt::Key_U), &AppDelegate::checkForUpdatesAction);
    m_updateActions.append(m_statusUpdateAction);
    menu->addSeparator();
    QAction* presetsCaption = menu->addAction(QStringLiteral("Quick Presets:"));
    presetsCaption->setObjectName(QStringLiteral("quickPresetsCaptionAction"));
    presetsCaption->setEnabled(false);
    // The presets as they are now: the menu is built once and not rebuilt when they change.
    const QList<ProjectPreset> presets = m_settings.presets().mid(0, quickPresetCount);
    for (const ProjectPreset& preset : presets) {
        QAction* action = menu->addAction(QStringLiteral("⚡ ") + menuText(preset.name));
        action->setObjectName(QStringLiteral("quickPresetAction"));
        action->setData(QVariant::fromValue(preset));
        connect(action, &QAction::triggered, this, [this, preset] { triggerPresetDeploy(preset); });
    }
    menu->addSeparator();
    addAction(menu.get(), QStringLiteral("Quit Velm"), QStringLiteral("quitAction"), QKeySequence(Qt::CTRL | Qt::Key_Q),
              &AppDelegate::quitApplication);
    m_statusMenu = std::move(menu);
    refreshUpdateActions();
}

void AppDelegate::setupMainMenu()
{
    if (m_menuBar)
        return;
    m_menuBar = new QMenuBar(&m_window);
    m_menuBar->setObjectName(QStringLiteral("mainMenuBar"));

    const QString name = processName();
    QMenu* application = m_menuBar->addMenu(menuText(name));
    application->setObjectName(QStringLiteral("applicationMenu"));
    QAction* about = addAction(application, QStringLiteral("About ") + menuText(name), QStringLiteral("aboutAction"),
                               {}, &AppDelegate::showAbout);
    about->setMenuRole(QAction::AboutRole);
    QAction* check = addAction(application, QStringLiteral("Check for Updates..."),
                               QStringLiteral("menuCheckForUpdatesAction"), {}, &AppDelegate::checkForUpdatesAction);
    check->setMenuRole(QAction::ApplicationSpecificRole);
    m_updateActions.append(check);
    refreshUpdateActions();
#ifndef Q_OS_MACOS
    // macOS gives the application menu its own Hide, Hide Others and Show All; elsewhere only
    // Hide means something, and it never leaves a window that nothing can bring back.
    application->addSeparator();
    addAction(application, QStringLiteral("Hide ") + menuText(name), QStringLiteral("hideAction"),
              QKeySequence(Qt::CTRL | Qt::Key_H), &AppDelegate::hideApplication);
#endif
    application->addSeparator();
    QAction* quit = addAction(application, QStringLiteral("Quit ") + menuText(name), QStringLiteral("menuQuitAction"),
                              QKeySequence::Quit, &AppDelegate::quitApplication);
    quit->setMenuRole(QAction::QuitRole);

    QMenu* edit = m_menuBar->addMenu(QStringLiteral("Edit"));
    edit->setObjectName(QStringLiteral("editMenu"));
    const QList<QAction*> editActions = m_window.editActions();
    for (int i = 0; i < editActions.size(); ++i) {
        edit->addAction(editActions.at(i));
        if (i == 1) // after Undo and Redo
            edit->addSeparator();
    }

    QMenu* window = m_menuBar->addMenu(QStringLiteral("Window"));
    window->setObjectName(QStringLiteral("windowMenu"));
    QAction* minimize = window->addAction(QStringLiteral("Minimize"));
    minimize->setObjectName(QStringLiteral("minimizeAction"));
    minimize->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    connect(minimize, &QAction::triggered, &m_window, &QWidget::showMinimized);
    QAction* zoom = window->addAction(QStringLiteral("Zoom"));
    zoom->setObjectName(QStringLiteral("zoomAction"));
    connect(zoom, &QAction::triggered, this, [this] {
        if (m_window.isMaximized())
            m_window.showNormal();
        else
            m_window.showMaximized();
    });

    m_window.setMenuBar(m_menuBar);
}

QAction* AppDelegate::addAction(QMenu* menu, const QString& text, const QString& objectName, const QKeySequence& keys,
                                void (AppDelegate::*slot)())
{
    QAction* action = menu->addAction(text);
    action->setObjectName(objectName);
    action->setShortcut(keys);
    connect(action, &QAction::triggered, this, slot);
    return action;
}

void AppDelegate::openMainWindow()
{
    m_window.setWindowState(m_window.windowState() & ~Qt::WindowMinimized);
    m_window.show();
    m_window.raise();
    m_window.activateWindow();
}

void AppDelegate::checkForUpdatesAction()
{
    openMainWindow();
    UpdateService::shared().presentUpdates();
}

void AppDelegate::refreshUpdateActions()
{
    const UpdateService& updates = UpdateService::shared();
    const bool installing = updates.isInstalling();
    for (const QPointer<QAction>& action : std::as_const(m_updateActions)) {
        if (action)
            action->setEnabled(!installing);
    }
    // The status item's entry is where a release found in the background shows outside the window.
    if (m_statusUpdateAction) {
        const std::optional<AppUpdateInfo> offered = updates.availableUpdate();
        m_statusUpdateAction->setText(offered ? QStringLiteral("Update Available (v") + menuText(offered->version) +
                                                    QStringLiteral(")…")
                                              : QStringLiteral("Check for Updates..."));
    }
}

void AppDelegate::triggerPresetDeploy(const ProjectPreset& preset)
{
    openMainWindow();
    NotificationCenter::instance().post(Notifications::TriggerPresetDeploy, QVariant::fromValue(preset));
}

void AppDelegate::hideApplication()
{
    if (statusItem())
        m_window.hide();
    else
        m_window.showMinimized();
}

void AppDelegate::quitApplication()
{
    // A running deployment makes the window ask first; the quit then follows its answer.
    if (m_window.close())
        QCoreApplication::quit();
}

void AppDelegate::showAbout()
{
    if (m_about) {
        m_about->raise();
        return;
    }
    auto* about = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("About ") + processName(),
                                  QStringLiteral("Velm ") + aboutVersion(), QMessageBox::Ok, &m_window);
    about->setObjectName(QStringLiteral("aboutDialog"));
    about->setInformativeText(QStringLiteral("One-click deployments through Jira Cloud, Bitbucket Cloud and Jenkins."));
    about->setIconPixmap(Icons::pixmap(QStringLiteral("point.3.filled.connected.trianglepath.dotted"),
                                       ThemeColors::accent(), 48, m_window.devicePixelRatioF()));
    about->setAttribute(Qt::WA_DeleteOnClose);
    m_about = about;
    about->open();
}
