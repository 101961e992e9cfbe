#pragma once

#include <QStringList>

#include <chrono>
#include <memory>

class AppDelegate;
class ContentView;
class TerminationSignals;

// The application entry: builds the main window and ends the application the way a user would,
// also on SIGTERM and SIGINT, which stop a running deployment as the Stop button does.
class NativeKorvaneApp
{
public:
    // The ledger is read once the window has painted, or after this long at the latest.
    static constexpr std::chrono::milliseconds firstReadDeadline{2000};

    NativeKorvaneApp();
    ~NativeKorvaneApp();

    // Installs the menus and the status item, then opens the main window on the Workflow tab and
    // starts the automatic update check; the ledger is read after the window's first paint. A
    // relaunched instance ("--after-pid N") first waits for the instance it replaces to leave; if
    // that one is still running after a few seconds, this one quits instead of showing a second
    // window.
    void show();
    ContentView* contentView() const { return m_contentView.get(); }
    AppDelegate* delegate() const { return m_delegate.get(); }

private:
    void showNow();

    std::unique_ptr<ContentView> m_contentView;
    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<TerminationSignals> m_termination;
};
