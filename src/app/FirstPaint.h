#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Runs an action once a widget has painted for the first time, right after that paint.
class FirstPaint : public QObject
{
public:
    static void after(QWidget* widget, std::function<void()> action);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FirstPaint(QWidget* widget, std::function<void()> action);

    std::function<void()> m_action;
};
