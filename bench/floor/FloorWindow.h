#pragma once

#include <QMainWindow>

class QTabWidget;

// The floor the start-up and tab-switch figures are compared with: the least a Qt Widgets
// application of this size costs, a main window with six tabs of twenty buttons each.
class FloorWindow : public QMainWindow
{
public:
    static constexpr int tabCount = 6;
    static constexpr int buttonsPerTab = 20;

    explicit FloorWindow(QWidget* parent = nullptr);
    QTabWidget* tabs() const { return m_tabs; }

private:
    QTabWidget* m_tabs = nullptr;
};
