#include "app/FirstPaint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

FirstPaint::FirstPaint(QWidget* widget)
    : QObject(widget)
{
    widget->installEventFilter(this);
}

void FirstPaint::after(QWidget* widget, std::function<void()> action)
{
    // One watcher per widget keeps the order: event filters installed later would run first.
    FirstPaint* watcher = nullptr;
    for (QObject* child : widget->children()) {
        auto* candidate = dynamic_cast<FirstPaint*>(child);
        if (candidate && !candidate->m_done)
            watcher = candidate;
    }
    if (!watcher)
        watcher = new FirstPaint(widget);
    watcher->m_actions.push_back(std::move(action));
}

bool FirstPaint::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint) {
        watched->removeEventFilter(this);
        // Once this paint has been done and handed to the window system. An action asked for
        // while these run runs with them; one asked for afterwards waits for the next paint.
        QTimer::singleShot(0, this, [this] {
            for (size_t i = 0; i < m_actions.size(); ++i)
                m_actions[i]();
            m_done = true;
            deleteLater();
        });
    }
    return false;
}
