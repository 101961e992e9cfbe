// Renders one screen of the application, in the light or dark theme, to a PNG file, for review.
//
//   QT_QPA_PLATFORM=offscreen velm-screenshot --tab Workflow --theme dark --out workflow-dark.png
//   velm-screenshot --tab Workflow --palette --out palette.png
//
// It runs against a throw-away home directory, so the user's own settings are never touched.

#include "app/ContentState.h"
#include "app/ContentView.h"
#include "model/NavTab.h"
#include "platform/Platform.h"
#include "store/SettingsStore.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velm-screenshot"));

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("tab"), QStringLiteral("Tab title or number 1-6."), QStringLiteral("tab"),
                      QStringLiteral("Workflow")});
    parser.addOption({QStringLiteral("theme"), QStringLiteral("light or dark."), QStringLiteral("theme"),
                      QStringLiteral("light")});
    parser.addOption({QStringLiteral("palette"), QStringLiteral("Open the command palette.")});
    parser.addOption({QStringLiteral("size"), QStringLiteral("Window size WxH."), QStringLiteral("size"),
                      QStringLiteral("1280x860")});
    parser.addOption({QStringLiteral("out"), QStringLiteral("Output PNG file."), QStringLiteral("file")});
    parser.process(application);
    if (!parser.isSet(QStringLiteral("out"))) {
        std::fprintf(stderr, "--out is required\n");
        return 2;
    }

    QTemporaryDir home;
    Platform::setHomeDirectoryOverride(home.path());

    SettingsStore::shared().setThemeMode(parser.value(QStringLiteral("theme")).compare(QStringLiteral("dark"),
                                                                                        Qt::CaseInsensitive) == 0
                                             ? ThemeMode::Dark
                                             : ThemeMode::Light);
    Theme::apply(application);

    const QString tabText = parser.value(QStringLiteral("tab"));
    std::optional<NavTab> tab = NavTabs::fromRawValue(tabText);
    bool isNumber = false;
    const int number = tabText.toInt(&isNumber);
    if (isNumber && number >= 1 && number <= 6)
        tab = NavTabs::allCases().at(number - 1);
    if (!tab) {
        std::fprintf(stderr, "unknown tab: %s\n", qPrintable(tabText));
        return 2;
    }

    const QStringList size = parser.value(QStringLiteral("size")).split(QLatin1Char('x'));
    ContentView view;
    view.resize(size.value(0).toInt() > 0 ? size.value(0).toInt() : 1280,
                size.value(1).toInt() > 0 ? size.value(1).toInt() : 860);
    view.show();
    view.state().setActiveTab(*tab);
    if (parser.isSet(QStringLiteral("palette")))
        view.state().setCommandPaletteOpen(true);

    const QString out = parser.value(QStringLiteral("out"));
    int exitCode = 0;
    // Let layouts, fades and first loads settle before grabbing.
    QTimer::singleShot(700, &application, [&] {
        if (!view.grab().save(out)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(out));
            exitCode = 1;
        }
        QApplication::quit();
    });
    QApplication::exec();
    return exitCode;
}
