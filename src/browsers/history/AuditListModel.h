#pragma once

#include "model/AuditLogRecord.h"

#include "ui/RowListModel.h"

// The rows of the audit trail: every event, newest first, never filtered.
class AuditListModel : public RowListModel<AuditLogRecord>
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

    void setEvents(const QList<AuditLogRecord>& events) { setRows(events); }

    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant rowData(const AuditLogRecord& event, int role) const override;
};
