/*
 * Builds the reference window: tabCount tab pages, each a grid of buttonsPerTab labelled buttons,
 * in a tab widget that becomes the central widget.
 */
#include "FloorWindow.h"

#include <QGridLayout>
#include <QPushButton>
#include <QTabWidget>

FloorWindow::FloorWindow(QWidget* parent)
    : QMainWindow(parent)
    , m_tabs(new QTabWidget(this))
{
    for (int tab = 0; tab < tabCount; ++tab) {
        auto* page = new QWidget;
        auto* grid = new QGridLayout(page);
        // Button b goes to row b / 4, column b % 4, so twenty buttons fill five rows of four.
        for (int button = 0; button < buttonsPerTab; ++button)
            grid->addWidget(new QPushButton(QStringLiteral("Button %1.%2").arg(tab + 1).arg(button + 1)), button / 4,
                            button % 4);
        m_tabs->addTab(page, QStringLiteral("Tab %1").arg(tab + 1));
    }
    setCentralWidget(m_tabs);
    setWindowTitle(QStringLiteral("Floor"));
    resize(1280, 820);
}
