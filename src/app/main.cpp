#include "app/NativeKorvaneApp.h"
#include "ui/Theme.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velm"));
    QApplication::setOrganizationName(QStringLiteral("Velm"));
    QApplication::setApplicationVersion(QStringLiteral(VELM_VERSION));

    Theme::apply(application);
    NativeKorvaneApp app;
    app.show();
    return QApplication::exec();
}
