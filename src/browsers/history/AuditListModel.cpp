/*
 * Exposes audit log records as list rows, one record per row, and answers each role straight from
 * the record with no filtering and no per-row state beyond the record.
 */
#include "browsers/history/AuditListModel.h"

#include "browsers/history/HistoryState.h"

AuditListModel::AuditListModel(QObject* parent)
    : RowListModel(parent)
{}

QVariant AuditListModel::rowData(const AuditLogRecord& event, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
    case MessageRole: return event.message;
    // The tool tip is capped at 2000 characters and the spoken text at 500, so a very long message
    // stays bounded in both.
    case Qt::ToolTipRole: return event.message.left(2000);
    case Qt::AccessibleTextRole:
        return spokenText({event.sourceSystem.toUpper(), event.eventType, event.message.left(500),
                           HistoryState::formattedDate(event.createdAt)});
    case SourceRole: return event.sourceSystem.toUpper();
    case EventTypeRole: return event.eventType;
    case DateRole: return HistoryState::formattedDate(event.createdAt);
    default: return {};
    }
}

QHash<int, QByteArray> AuditListModel::roleNames() const
{
    return withRoleNames({
        {SourceRole, "sourceSystem"},
        {EventTypeRole, "eventType"},
        {MessageRole, "message"},
        {DateRole, "date"},
    });
}
