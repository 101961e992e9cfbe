#include "ServiceSandbox.h"
#include "app/ContentView.h"
#include "app/NativeKorvaneApp.h"
#include "platform/Platform.h"
#include "store/SettingsStore.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

// Demo mode: the three services are emulated in-process and everything is kept in a
// throw-away data directory, so a complete deployment works without accounts and the user's
// own ~/.korvane is never touched.
struct Demo
{
    QTemporaryDir home;
    ServiceSandbox sandbox;

    bool start(bool scaleDataset)
    {
        // The scale data set (600 repositories, 1,000 jobs, 500 issues) shows the browsers at size.
        if (scaleDataset)
            sandbox.loadScaleDataset();
        if (!home.isValid() || !sandbox.start())
            return false;
        Platform::setHomeDirectoryOverride(home.path());
        SettingsStore& settings = SettingsStore::shared();
        sandbox.configureDemo(settings);
        settings.save();
        sandbox.setQueuePollsBeforeStart(2);
        sandbox.setBuildDuration(std::chrono::seconds(4));
        std::printf("Velm demo: services emulated at %s, data in %s\n", qPrintable(sandbox.jenkinsBaseUrl()),
                    qPrintable(home.path()));
        return true;
    }
};

// "--quit-after-first-paint" (not in the help): exits once the main window has painted, so
// start-up can be measured from outside the process.
class QuitAfterFirstPaint : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        }
        return false;
    }
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velm"));
    QApplication::setOrganizationName(QStringLiteral("Velm"));
    QApplication::setApplicationVersion(QStringLiteral(VELM_VERSION));

    std::unique_ptr<Demo> demo;
    if (QApplication::arguments().contains(QStringLiteral("--demo"))) {
        demo = std::make_unique<Demo>();
        const QStringList arguments = QApplication::arguments();
        const qsizetype dataset = arguments.indexOf(QStringLiteral("--dataset"));
        if (!demo->start(dataset >= 0 && arguments.value(dataset + 1) == QLatin1String("scale"))) {
            std::fprintf(stderr, "Velm demo: the local service emulator could not start\n");
            return 1;
        }
    }

    Theme::apply(application);
    NativeKorvaneApp app;
    if (demo)
        app.contentView()->setWindowTitle(QStringLiteral("Velm (demo)"));
    QuitAfterFirstPaint quitAfterFirstPaint;
    if (QApplication::arguments().contains(QStringLiteral("--quit-after-first-paint")))
        app.contentView()->installEventFilter(&quitAfterFirstPaint);
    app.show();
    return QApplication::exec();
}
