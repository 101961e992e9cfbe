#pragma once

#include "ui/RowListModel.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

// How much of a list is loaded, for its count label. A list cut at a page cap says so: the
// total when the service tells it, else only that these are the first rows.
struct ListCount
{
    qint64 loaded = 0;
    bool more = false;           // further pages are left
    std::optional<qint64> total; // the whole list's size, when known
    bool failed = false;         // the list could not be loaded: it has no count

    // "254", "50 of 254", "first 50"; empty when the list failed to load.
    QString text() const;
    bool operator==(const ListCount&) const = default;
};

// One entry of a sidebar: a value it selects, a title, an optional subtitle, either an icon
// (a symbol name) or a short badge text in front, and a count at the end.
struct SidebarEntry
{
    QString value;
    QString title;
    QString subtitle;
    QString iconSymbol;
    QString badge;
    qint64 count = 0;
    QColor iconColor;       // invalid: the secondary text colour
    bool countShown = true; // false: no count at the end (CountRole answers nothing)
    QString countText;      // when set, shown instead of `count` ("50 of 254", "first 50")

    bool operator==(const SidebarEntry&) const = default;
};

// The entries of a sidebar and which one is selected. Replacing the entries with the same
// values in the same order only changes the rows whose texts or counts differ, so a view keeps
// its scroll position while counts move.
class SidebarListModel : public RowListModel<SidebarEntry>
{
    Q_OBJECT

public:
    enum Role {
        ValueRole = Qt::UserRole + 1,
        SubtitleRole,
        IconRole,
        IconColorRole,
        BadgeRole,
        CountRole,
        SelectedRole,
    };

    explicit SidebarListModel(QObject* parent = nullptr);

    const QList<SidebarEntry>& entries() const { return rows(); }
    void setEntries(const QList<SidebarEntry>& entries);
    QString selectedValue() const { return m_selected; }
    void setSelectedValue(const QString& value);
    // The row of the entry with `value`, or -1.
    int rowOf(const QString& value) const;

    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant rowData(const SidebarEntry& entry, int role) const override;

private:
    QString m_selected;
};
