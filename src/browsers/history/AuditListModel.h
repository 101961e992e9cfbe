#pragma once

#include "model/AuditLogRecord.h"

#include <QAbstractListModel>
#include <QList>

// The rows of the audit trail: every event, newest first, never filtered.
class AuditListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        SourceRole = Qt::UserRole + 1, // the source system, upper-cased
        EventTypeRole,
        MessageRole,
        DateRole, // the formatted date
    };

    explicit AuditListModel(QObject* parent = nullptr);

    void setEvents(const QList<AuditLogRecord>& events);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<AuditLogRecord> m_events;
};
