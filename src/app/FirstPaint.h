#pragma once

#include <QObject>

#include <functional>
#include <vector>

class QWidget;

// Runs actions once a widget has painted for the first time, right after that paint, in the order
// they were asked for (the first one asked for runs first).
class FirstPaint : public QObject
{
public:
    static void after(QWidget* widget, std::function<void()> action);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FirstPaint(QWidget* widget);

    std::vector<std::function<void()>> m_actions;
    bool m_done = false;
};
