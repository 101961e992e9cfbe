#include "app/ContentView.h"
#include "app/DemoMode.h"
#include "app/FirstPaint.h"
#include "app/NativeKorvaneApp.h"
#include "app/QuitAfterFirstPaint.h"
#include "cli/CommandLine.h"
#include "platform/Platform.h"
#include "ui/DesktopNotifier.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <memory>

int main(int argc, char* argv[])
{
#ifdef NDEBUG
    // Before anything is decrypted: a crash must not leave the secrets in a core file. Debug
    // builds keep their core files for the developer.
    if (!Platform::disableCoreDumps())
        std::fprintf(stderr, "Velm: core dumps could not be turned off\n");
#endif

    // `velm deploy|history|status`: the same pipeline and stores, without a window.
    if (CommandLine::isCommand(argc, argv))
        return CommandLine::run(argc, argv);

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velm"));
    QApplication::setOrganizationName(QStringLiteral("Velm"));
    QApplication::setApplicationVersion(QStringLiteral(VELM_VERSION));
    // Ties the windows to the installed desktop entry (Wayland takes the entry's name from here).
    QApplication::setDesktopFileName(DesktopNotifier::desktopEntryName());

    std::unique_ptr<DemoMode> demo;
    if (QApplication::arguments().contains(QStringLiteral("--demo"))) {
        demo = std::make_unique<DemoMode>();
        if (!demo->prepare()) {
            std::fprintf(stderr, "Velm demo: no temporary data directory could be made\n");
            return 1;
        }
    }

    Theme::apply(application);
    NativeKorvaneApp app;
    // First among the actions that wait for the first paint, so that it reports the paint itself
    // and not the deferred work after it.
    QuitAfterFirstPaint::installIfAsked(app.contentView());
    if (demo) {
        // "--dataset seeded|scale" picks the emulator's data, as velm-sandbox's own option does.
        const QStringList arguments = QApplication::arguments();
        const qsizetype dataset = arguments.indexOf(QStringLiteral("--dataset"));
        demo->start(app.contentView(), dataset >= 0 ? arguments.value(dataset + 1) : QString());
    }
    // The window icon is rendered from SVG at several sizes: after the first paint, off the start-up
    // path. The bundled icon serves where no icon theme has it (a build tree).
    FirstPaint::after(app.contentView(), [] {
        QApplication::setWindowIcon(
            QIcon::fromTheme(DesktopNotifier::desktopEntryName(), QIcon(QStringLiteral(":/app/app.velm.console.svg"))));
    });
    app.show();
    return QApplication::exec();
}
