// velm-floor: the reference window of the start-up benchmark, started the same way as velm
// (--quit-after-first-paint).
#include "FloorWindow.h"
#include "app/QuitAfterFirstPaint.h"

#include <QApplication>
#include <QStyleFactory>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    FloorWindow window;
    QuitAfterFirstPaint::installIfAsked(&window);
    window.show();
    return QApplication::exec();
}
