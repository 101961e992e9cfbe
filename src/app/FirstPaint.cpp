#include "app/FirstPaint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

FirstPaint::FirstPaint(QWidget* widget, std::function<void()> action)
    : QObject(widget)
    , m_action(std::move(action))
{}

void FirstPaint::after(QWidget* widget, std::function<void()> action)
{
    widget->installEventFilter(new FirstPaint(widget, std::move(action)));
}

bool FirstPaint::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint) {
        watched->removeEventFilter(this);
        // Once this paint has been done and handed to the window system.
        QTimer::singleShot(0, this, [this] {
            m_action();
            deleteLater();
        });
    }
    return false;
}
