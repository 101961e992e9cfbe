#pragma once

#include <QStringList>

#include <chrono>
#include <memory>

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

    // Opens the main window on the Workflow tab; the ledger is read after its first paint.
    void show();
    ContentView* contentView() const { return m_contentView.get(); }

private:
    std::unique_ptr<ContentView> m_contentView;
    std::unique_ptr<TerminationSignals> m_termination;
};
