#include "app/NativeKorvaneApp.h"

#include "app/AppDelegate.h"
#include "app/ContentView.h"
#include "app/FirstPaint.h"
#include "app/QuitController.h"
#include "app/SystemTrayStatusItem.h"
#include "platform/TerminationSignals.h"
#include "store/NativeStorageService.h"
#include "update/PreviousInstanceWait.h"
#include "update/UpdateService.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace {

// The window's first screen is built before the ledger is read, and the read waits for the
// first paint (see show()).
std::unique_ptr<ContentView> firstWindow()
{
    NativeStorageService::holdFirstReads();
    return std::make_unique<ContentView>();
}

} // namespace

NativeKorvaneApp::NativeKorvaneApp()
    : m_contentView(firstWindow())
    , m_delegate(std::make_unique<AppDelegate>(*m_contentView, std::make_unique<SystemTrayStatusItem>()))
    , m_termination(std::make_unique<TerminationSignals>())
{
    m_contentView->setWindowTitle(QStringLiteral("Velm"));
    m_contentView->resize(1280, 820);
    QuitController* quit = &m_contentView->quitController();
    // A signal from the session (logout, shutdown) stops the run without asking.
    QObject::connect(m_termination.get(), &TerminationSignals::received, quit, &QuitController::stopRunAndQuit);
    // exit(), not quit(): quit() first asks every window to close, and the main window refuses
    // while it is leaving, so a stop would never end the application.
    QObject::connect(
        quit, &QuitController::quitRequested, QCoreApplication::instance(), [] { QCoreApplication::exit(0); },
        Qt::QueuedConnection);
}

NativeKorvaneApp::~NativeKorvaneApp() = default;

void NativeKorvaneApp::show()
{
    const std::optional<qint64> previous = PreviousInstanceWait::pidFromArguments(QCoreApplication::arguments());
    if (!previous) {
        showNow();
        return;
    }
    auto* wait = new PreviousInstanceWait(m_contentView.get());
    QObject::connect(wait, &PreviousInstanceWait::finished, m_contentView.get(), [this, wait, previous](bool exited) {
        wait->deleteLater();
        if (exited) {
            showNow();
            return;
        }
        std::fprintf(stderr,
                     "Velm: the instance this one replaces (process %lld) is still running; not starting a "
                     "second one.\n",
                     static_cast<long long>(*previous));
        QCoreApplication::exit(0);
    });
    wait->start(*previous);
}

void NativeKorvaneApp::showNow()
{
    FirstPaint::after(m_contentView.get(), &NativeStorageService::releaseFirstReads);
    // A window that never paints (started minimised) still gets its ledger.
    QTimer::singleShot(firstReadDeadline, m_contentView.get(), &NativeStorageService::releaseFirstReads);
    m_delegate->applicationDidFinishLaunching();
    m_contentView->show();
    UpdateService::shared().startAutomaticCheck();
}
