#pragma once

#include "ui/RowListView.h"

class SidebarListModel;

// A sidebar of entries painted as rows (icon or badge, title, subtitle, count), the selected
// one highlighted in blue. Choosing an entry, by click or by Return on the current row, emits
// `entryChosen` with its value; the owner decides what becomes selected.
class SidebarList : public RowListView
{
    Q_OBJECT

public:
    explicit SidebarList(QWidget* parent = nullptr);

    SidebarListModel* sidebarModel() const { return m_model; }
    // Where the row of an entry lies in the viewport (tests click it).
    QRect entryRect(const QString& value) const;

signals:
    void entryChosen(const QString& value);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void choose(const QModelIndex& index);

    SidebarListModel* m_model = nullptr;
};
