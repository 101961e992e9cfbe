#include "ui/ConsoleView.h"

#include <QFontDatabase>
#include <QScrollBar>

ConsoleModel::ConsoleModel(QObject* parent)
    : QAbstractListModel(parent)
{}

void ConsoleModel::setLines(const QStringList& lines)
{
    const qsizetype old = m_lines.size();
    const bool extends = lines.size() > old && std::equal(m_lines.cbegin(), m_lines.cend(), lines.cbegin());
    if (extends) {
        beginInsertRows({}, int(old), int(lines.size() - 1));
        m_lines = lines;
        endInsertRows();
        return;
    }
    if (lines == m_lines)
        return;
    beginResetModel();
    m_lines = lines;
    endResetModel();
}

void ConsoleModel::setColorizer(Colorizer colorizer)
{
    m_colorizer = std::move(colorizer);
    if (!m_lines.isEmpty())
        emit dataChanged(index(0), index(int(m_lines.size() - 1)), {Qt::ForegroundRole, Qt::BackgroundRole});
}

int ConsoleModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant ConsoleModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_lines.size())
        return {};
    const QString& line = m_lines.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: return line;
    case Qt::ForegroundRole:
        if (m_colorizer)
            return m_colorizer(line).foreground;
        return {};
    case Qt::BackgroundRole:
        if (m_colorizer) {
            const QColor background = m_colorizer(line).background;
            if (background.isValid())
                return background;
        }
        return {};
    default: return {};
    }
}

ConsoleView::ConsoleView(QWidget* parent)
    : QListView(parent)
    , m_model(new ConsoleModel(this))
{
    setModel(m_model);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
}

void ConsoleView::setLines(const QStringList& lines)
{
    QScrollBar* bar = verticalScrollBar();
    const bool atBottom = bar->value() >= bar->maximum() - 4;
    m_model->setLines(lines);
    if (atBottom)
        scrollToBottom();
}
