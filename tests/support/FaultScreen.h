#pragma once

#include <QString>

#include <functional>

class QWidget;

// A browser screen as the window builds it, placed in `window` at 1100 × 700; once shown it
// loads on its own from the configured services. Used to point faults at each screen's loads.
struct FaultScreen
{
    QWidget* view = nullptr;
    std::function<bool()> loading; // whether the screen's load is still running

    // `name`: "bitbucket", "jira" or "jenkins".
    static FaultScreen build(const QString& name, QWidget& window);
};
