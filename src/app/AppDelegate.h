#pragma once

#include "model/ProjectPreset.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>

class ContentView;
class QAction;
class QKeySequence;
class QMenu;
class QMenuBar;
class QMessageBox;
class SettingsStore;
class StatusItem;

// The application's presence outside its window and its menus: the status item with a small
// menu (open the console, check for updates, the first five presets as of launch, quit), and
// the menu bar with the application, Edit and Window menus.
//
// Where the desktop has no status area the item stays absent and nothing fails; "Hide" then
// minimizes, so the window can always be brought back.
class AppDelegate : public QObject
{
    Q_OBJECT

public:
    // `statusItem` is the platform's item (a SystemTrayStatusItem in the product).
    AppDelegate(ContentView& window, std::unique_ptr<StatusItem> statusItem, QObject* parent = nullptr);
    AppDelegate(ContentView& window, std::unique_ptr<StatusItem> statusItem, SettingsStore& settings,
                QObject* parent = nullptr);
    ~AppDelegate() override;

    // Once, when launching has finished: the main menu, then the status item.
    void applicationDidFinishLaunching();
    void setupStatusBarItem();
    void updateStatusBarMenu();
    void setupMainMenu();

    // Shows the window (restored, raised, focused).
    void openMainWindow();
    // Opens the window, then shows the release already found, or else starts a manual update
    // check (the service shows what it found).
    void checkForUpdatesAction();
    // Opens the window and hands the preset to the Workflow tab; nothing is deployed.
    void triggerPresetDeploy(const ProjectPreset& preset);
    // Hides the window when the status item can bring it back, otherwise minimizes it.
    void hideApplication();
    // Closes the window the way the user would (a running deployment asks first), then quits.
    void quitApplication();
    void showAbout();

    // The status item once set up; null while absent (before launching finished, or no tray).
    StatusItem* statusItem() const { return m_statusItemShown ? m_statusItem.get() : nullptr; }
    QMenu* statusMenu() const { return m_statusMenu.get(); }
    QMenuBar* menuBar() const { return m_menuBar; }

private:
    // The entries are disabled while an update is being installed; the status menu's reads
    // "Update Available (v1.2.0)…" while a release is on offer.
    void refreshUpdateActions();
    QAction* addAction(QMenu* menu, const QString& text, const QString& objectName, const QKeySequence& keys,
                       void (AppDelegate::*slot)());

    ContentView& m_window;
    SettingsStore& m_settings;
    std::unique_ptr<StatusItem> m_statusItem;
    bool m_statusItemShown = false;
    std::unique_ptr<QMenu> m_statusMenu;
    QMenuBar* m_menuBar = nullptr;
    QPointer<QMessageBox> m_about;
    QList<QPointer<QAction>> m_updateActions;
    QPointer<QAction> m_statusUpdateAction;
};
