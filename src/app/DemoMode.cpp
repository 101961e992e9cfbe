/*
 * Sets up demo mode and relays the sandbox's outcome: prepare() readies the temporary home,
 * start() titles the window and launches the sandbox, and the sandbox's ready or failed signal
 * ends in servicesReady() or servicesFailed().
 */
#include "app/DemoMode.h"

#include "app/ContentView.h"
#include "app/FirstPaint.h"
#include "demo/DemoSettings.h"
#include "demo/SandboxProcess.h"
#include "model/ServiceEndpoints.h"
#include "store/SettingsStore.h"
#include "ui/NoticeBanner.h"

#include <QDir>

#include <cstdio>

DemoMode::DemoMode(QObject* parent)
    : QObject(parent)
    , m_sandbox(new SandboxProcess(this))
{
    // Connected in the constructor, before start() can launch anything, so neither outcome can be
    // missed.
    connect(m_sandbox, &SandboxProcess::ready, this, &DemoMode::onReady);
    connect(m_sandbox, &SandboxProcess::failed, this, &DemoMode::onFailed);
}

DemoMode::~DemoMode() = default;

bool DemoMode::prepare()
{
    return m_home.prepare();
}

void DemoMode::start(ContentView* window, const QString& dataset)
{
    // Held as a QPointer: if the window is gone before the sandbox fails, the notice is skipped
    // but servicesFailed() is still emitted.
    m_window = window;
    if (m_window)
        m_window->setWindowTitle(QStringLiteral("Velm (demo)"));
    // Once the window has painted: starting a process next to it would slow its first paint.
    if (m_window)
        FirstPaint::after(m_window, [this, dataset] { m_sandbox->startDemo(dataset); });
    else
        m_sandbox->startDemo(dataset);
}

void DemoMode::onReady(const ServiceEndpoints& endpoints)
{
    SettingsStore& settings = SettingsStore::shared();
    DemoSettings::applyDemo(endpoints, settings);
    const SaveOutcome saved = settings.save();
    // A failed save is only logged; servicesReady() is emitted either way.
    if (!saved.ok())
        std::fprintf(stderr, "Velm demo: the demo settings could not be saved (%s)\n", qPrintable(saved.error));
    std::printf("Velm demo: services emulated at %s, data in %s\n", qPrintable(endpoints.jenkinsBaseUrl),
                qPrintable(QDir::toNativeSeparators(m_home.path())));
    // Flushed so a reader of standard output sees the line at once, even when it is a pipe.
    std::fflush(stdout);
    emit servicesReady();
}

void DemoMode::onFailed(const QString& reason)
{
    const QString message = QStringLiteral("The demo services could not start: %1.").arg(reason);
    std::fprintf(stderr, "Velm demo: %s\n", qPrintable(message));
    if (m_window)
        m_window->notices()->showNotice(message, true);
    emit servicesFailed(message);
}
