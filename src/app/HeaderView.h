#pragma once

#include "model/NavTab.h"

#include <QList>
#include <QWidget>

class BusyIndicator;
class QLabel;
class QPushButton;
class ContentState;

// The bar across the top of the main window: product mark, one button per tab, the update
// button, the theme button, the palette's search button and the operator's name.
class HeaderView : public QWidget
{
    Q_OBJECT

public:
    HeaderView(ContentState& state, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void refreshUpdateButton();

    ContentState& m_state;
    QLabel* m_markIcon = nullptr;
    QLabel* m_markTitle = nullptr;
    QLabel* m_markSubtitle = nullptr;
    QList<QPushButton*> m_tabButtons;
    QPushButton* m_updateButton = nullptr;
    BusyIndicator* m_updateSpinner = nullptr;
    QPushButton* m_themeButton = nullptr;
    QPushButton* m_searchButton = nullptr;
    QLabel* m_operatorDot = nullptr;
    QLabel* m_operatorLabel = nullptr;
};
