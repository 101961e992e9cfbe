#include "app/NativeKorvaneApp.h"

#include "app/AppDelegate.h"
#include "app/ContentView.h"
#include "app/QuitController.h"
#include "app/SystemTrayStatusItem.h"
#include "app/TerminationSignals.h"

#include <QCoreApplication>

NativeKorvaneApp::NativeKorvaneApp()
    : m_contentView(std::make_unique<ContentView>())
    , m_delegate(std::make_unique<AppDelegate>(*m_contentView, std::make_unique<SystemTrayStatusItem>()))
    , m_termination(std::make_unique<TerminationSignals>())
{
    m_contentView->setWindowTitle(QStringLiteral("Velm"));
    m_contentView->resize(1280, 820);
    QuitController* quit = &m_contentView->quitController();
    // A signal from the session (logout, shutdown) stops the run without asking.
    QObject::connect(m_termination.get(), &TerminationSignals::received, quit, &QuitController::stopRunAndQuit);
    QObject::connect(quit, &QuitController::quitRequested, QCoreApplication::instance(), &QCoreApplication::quit,
                     Qt::QueuedConnection);
}

NativeKorvaneApp::~NativeKorvaneApp() = default;

void NativeKorvaneApp::show()
{
    m_delegate->applicationDidFinishLaunching();
    m_contentView->show();
}
