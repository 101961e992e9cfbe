#pragma once

#include <QStringList>

#include <memory>

class ContentView;
class TerminationSignals;

// The application entry: builds the main window and ends the application the way a user would,
// also on SIGTERM and SIGINT, which stop a running deployment as the Stop button does.
class NativeKorvaneApp
{
public:
    NativeKorvaneApp();
    ~NativeKorvaneApp();

    // Opens the main window on the Workflow tab.
    void show();
    ContentView* contentView() const { return m_contentView.get(); }

private:
    std::unique_ptr<ContentView> m_contentView;
    std::unique_ptr<TerminationSignals> m_termination;
};
