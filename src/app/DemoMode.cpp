#include "app/DemoMode.h"

#include "app/ContentView.h"
#include "app/FirstPaint.h"
#include "connectors/SandboxProcess.h"
#include "connectors/ServiceEndpoints.h"
#include "platform/Platform.h"
#include "store/SettingsStore.h"
#include "ui/NoticeBanner.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

DemoMode::DemoMode(QObject* parent)
    : QObject(parent)
    , m_sandbox(new SandboxProcess(this))
{
    connect(m_sandbox, &SandboxProcess::ready, this, &DemoMode::onReady);
    connect(m_sandbox, &SandboxProcess::failed, this, &DemoMode::onFailed);
}

DemoMode::~DemoMode() = default;

bool DemoMode::prepare()
{
    if (!m_home.isValid())
        return false;
    Platform::setHomeDirectoryOverride(m_home.path());
    return true;
}

void DemoMode::start(ContentView* window, const QString& dataset)
{
    m_window = window;
    if (m_window)
        m_window->setWindowTitle(QStringLiteral("Velm (demo)"));
    const QString program = SandboxProcess::locate(QCoreApplication::applicationDirPath());
    if (program.isEmpty()) {
        onFailed(QStringLiteral("velm-sandbox was not found beside velm, in its build tree or on PATH; build it "
                                "with `cmake --build <build directory> --target velm-sandbox`"));
        return;
    }
    QStringList arguments{QStringLiteral("--demo")};
    if (!dataset.isEmpty())
        arguments << QStringLiteral("--dataset") << dataset;
    // Once the window has painted: starting a process next to it would slow its first paint.
    if (m_window)
        FirstPaint::after(m_window, [this, program, arguments] { m_sandbox->start(program, arguments); });
    else
        m_sandbox->start(program, arguments);
}

void DemoMode::onReady(const ServiceEndpoints& endpoints)
{
    SettingsStore& settings = SettingsStore::shared();
    endpoints.applyToDemo(settings);
    const SaveOutcome saved = settings.save();
    if (!saved.ok())
        std::fprintf(stderr, "Velm demo: the demo settings could not be saved (%s)\n", qPrintable(saved.error));
    std::printf("Velm demo: services emulated at %s, data in %s\n", qPrintable(endpoints.jenkinsBaseUrl),
                qPrintable(QDir::toNativeSeparators(m_home.path())));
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
