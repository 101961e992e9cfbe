#pragma once

#include "model/NavTab.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class ContentState;
class HeaderView;
class CommandPaletteView;
class NoticeBanner;
class WorkflowState;
class QAction;
class QMenuBar;
class QMessageBox;
class QVBoxLayout;
class QuitController;
class UpdateDialogView;

// The main window's root: the header above a screen area. The screen of the active tab is
// built fresh whenever its tab becomes active and dropped when it is left; the command palette
// is laid over everything while it is open.
class ContentView : public QWidget
{
    Q_OBJECT

public:
    explicit ContentView(QWidget* parent = nullptr);
    ~ContentView() override;

    ContentState& state() { return *m_state; }
    // Where a desktop alert should appear: the window's lower right corner, in screen coordinates.
    QPoint alertAnchor() const;
    QWidget* currentScreen() const { return m_screen; }
    CommandPaletteView* commandPalette() const;
    QuitController& quitController() { return *m_quit; }
    NoticeBanner* notices() const { return m_notices; }
    // Undo, Redo, Cut, Copy, Paste and Select All, acting on the focused widget, in that order.
    QList<QAction*> editActions() const { return m_editActions; }
    // Places the application's menu bar above the header (on macOS it becomes the global one).
    void setMenuBar(QMenuBar* menuBar);

    // Notices from the stores, each shown once across the top of the window.
    void showFileSetAside(const QString& originalPath, const QString& keptAsPath);
    void showSaveFailed(const QString& what, const QString& reason);

    // The update dialog, shown while the update service asks for it; null otherwise.
    UpdateDialogView* updateDialog() const;
    // Relaunches into the installed update; a running deployment asks first and is stopped.
    void relaunchForUpdate();

protected:
    // Closing the window while a run is going asks first; quitting then stops the run.
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void installShortcuts();
    void installEditActions();
    void showScreen(NavTab tab);
    QWidget* createScreen(NavTab tab);
    void onPaletteOpenChanged(bool open);
    void onWorkflowTargetChanged();
    void askBeforeQuitting();
    void syncUpdateDialog();

    ContentState* m_state = nullptr;
    // The Workflow screen's state, kept while the window lives: the draft, a rollback target
    // and the last run's console survive a look at another tab. Made with the first screen.
    std::shared_ptr<WorkflowState> m_workflow;
    HeaderView* m_header = nullptr;
    NoticeBanner* m_notices = nullptr;
    QuitController* m_quit = nullptr;
    QPointer<QMessageBox> m_quitQuestion;
    QPointer<QMessageBox> m_relaunchQuestion;
    QPointer<UpdateDialogView> m_updateDialog;
    QVBoxLayout* m_layout = nullptr;
    QPointer<QWidget> m_screen;
    QPointer<CommandPaletteView> m_palette;
    QPointer<QWidget> m_focusBeforePalette;
    QList<QAction*> m_editActions;
};
