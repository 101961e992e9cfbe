#pragma once

#include "ui/ConsoleModel.h"

#include <QListView>

// A monospaced, selectable list of console lines that follows the newest line while the user
// has not scrolled away from the bottom. Every row has one height; long lines are drawn whole and
// the view scrolls sideways to them.
class ConsoleView : public QListView
{
    Q_OBJECT

public:
    explicit ConsoleView(QWidget* parent = nullptr);

    ConsoleModel* consoleModel() const { return m_model; }
    // Shows a model kept elsewhere (a dialog's state) instead of the view's own; it must outlive
    // the view.
    void setConsoleModel(ConsoleModel* model);
    void setLines(const QStringList& lines);
    void appendLine(const QString& line);
    // Whether the view keeps the newest line in sight: true until the user scrolls away from the
    // bottom, and again once they scroll back or the lines are replaced.
    bool followsNewest() const { return m_followsNewest; }

private:
    ConsoleModel* m_model = nullptr;
    bool m_followsNewest = true;
};
