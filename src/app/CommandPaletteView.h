#pragma once

#include "app/PaletteAction.h"

#include <QList>
#include <QWidget>

#include <functional>

class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QFrame;
class ContentState;

// The keyboard-summoned overlay: a translucent backdrop over the whole window with a panel of
// eight fixed actions, filtered by the query. Built each time it opens, so the query starts empty.
class CommandPaletteView : public QWidget
{
    Q_OBJECT

public:
    CommandPaletteView(ContentState& state, QWidget* parent);

    static QList<PaletteAction> allActions(ContentState& state);
    // Actions whose title or subtitle contains the trimmed, lower-cased query, in list order.
    static QList<PaletteAction> filteredActions(const QList<PaletteAction>& actions, const QString& query);

    QString query() const;
    void setQuery(const QString& query);
    int visibleRowCount() const;
    // Runs the action of the visible row at `row` (as a click on it does).
    void activateRow(int row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Tab and Shift+Tab go round the search field and the rows: the screen behind stays out of reach.
    bool focusNextPrevChild(bool next) override;

private:
    void rebuildRows();
    void close();
    // The search field, then the visible rows.
    QList<QWidget*> focusCycle() const;
    void focusRow(int row);

    ContentState& m_state;
    QList<PaletteAction> m_actions;
    QList<PaletteAction> m_visible;
    QFrame* m_panel = nullptr;
    QLineEdit* m_searchField = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QList<QPushButton*> m_rows;
};
