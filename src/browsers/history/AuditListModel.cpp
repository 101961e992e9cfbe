#include "browsers/history/AuditListModel.h"

#include "browsers/history/HistoryState.h"

AuditListModel::AuditListModel(QObject* parent)
    : QAbstractListModel(parent)
{}

void AuditListModel::setEvents(const QList<AuditLogRecord>& events)
{
    beginResetModel();
    m_events = events;
    endResetModel();
}

int AuditListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_events.size());
}

QVariant AuditListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const AuditLogRecord& event = m_events.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case MessageRole: return event.message;
    case Qt::ToolTipRole: return event.message.left(2000);
    case SourceRole: return event.sourceSystem.toUpper();
    case EventTypeRole: return event.eventType;
    case DateRole: return HistoryState::formattedDate(event.createdAt);
    default: return {};
    }
}

QHash<int, QByteArray> AuditListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(SourceRole, "sourceSystem");
    names.insert(EventTypeRole, "eventType");
    names.insert(MessageRole, "message");
    names.insert(DateRole, "date");
    return names;
}
