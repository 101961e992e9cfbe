#pragma once

#include "model/JenkinsItem.h"

#include "ui/RowListModel.h"

// The rows of the Jenkins screen's list: the folders and jobs the filter lets through, in the
// server's order. A reload of the same folder that lists the same items updates the rows in
// place (a running job turning green, say), so the scroll position and the row under the pointer
// stay; anything else replaces the rows.
class JenkinsItemModel : public RowListModel<JenkinsItem>
{
    Q_OBJECT

public:
    enum Role {
        PathRole = Qt::UserRole + 1,
        IsFolderRole,
        StatusRole,
        WeatherRole,
        LastSuccessRole,
        DurationRole,
    };

    explicit JenkinsItemModel(QObject* parent = nullptr);

    void setItems(const QList<JenkinsItem>& items);
    const QList<JenkinsItem>& items() const { return rows(); }
    const JenkinsItem& itemAt(int row) const { return rowAt(row); }
    // The row of the item at `path`, or -1.
    int rowOfPath(const QString& path) const;

    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant rowData(const JenkinsItem& item, int role) const override;
};
