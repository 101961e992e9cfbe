#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

class RepoInspectorState;

// The rows of the inspector's selected tab, in the connector's order: tags, recent commits,
// branches or open pull requests, each as the texts its row shows.
class RepoDetailModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        TabRole = Qt::UserRole + 1,
        HashRole,       // a tag's short hash
        SecondLineRole, // the grey line under the first (may be empty)
        DeployTextRole, // the hand-off button's label; empty for pull requests
    };

    struct Row
    {
        QString tab;
        QString title;
        QString hash;
        QString secondLine;
        QString deployText;
    };

    explicit RepoDetailModel(QObject* parent = nullptr);

    static QList<Row> rowsFor(const RepoInspectorState& state);
    void setRows(const QList<Row>& rows);
    const QList<Row>& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<Row> m_rows;
};
