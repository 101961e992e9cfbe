#pragma once

#include <QStringList>

#include <memory>

class ContentView;

// The application entry: builds the application object's theme and the main window.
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
};
