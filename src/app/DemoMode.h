#pragma once

#include "demo/DemoHome.h"

#include <QObject>
#include <QPointer>

class ContentView;
class SandboxProcess;
class ServiceEndpoints;

// `velm --demo`: everything is kept in a throw-away data directory, so the user's own
// ~/.korvane is never touched, and the three services are emulated by velm-sandbox running as a
// child process. The window opens at once; the settings point at the emulator as soon as it has
// announced itself, and a failure to start it is shown in the window.
class DemoMode : public QObject
{
    Q_OBJECT

public:
    explicit DemoMode(QObject* parent = nullptr);
    ~DemoMode() override;

    // Points the data directory at a fresh temporary home; call before any store is used.
    // False when no temporary directory can be made.
    bool prepare();
    // Starts the emulator (SandboxProcess::startDemo) for `window`, once it has painted, serving
    // `dataset` (velm-sandbox's --dataset; empty: its default, the seeded data).
    void start(ContentView* window, const QString& dataset = {});

signals:
    void servicesReady();
    void servicesFailed(const QString& message);

private:
    void onReady(const ServiceEndpoints& endpoints);
    void onFailed(const QString& reason);

    DemoHome m_home;
    SandboxProcess* m_sandbox = nullptr;
    QPointer<ContentView> m_window;
};
