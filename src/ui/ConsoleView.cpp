#include "ui/ConsoleView.h"

#include <QFontDatabase>

#include <QScrollBar>
#include <QStyledItemDelegate>

namespace {

// Every row is one text line high and as wide as the longest line shown, so the view lays out
// rows without measuring each one and never elides a line.
class ConsoleLineDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto* model = qobject_cast<const ConsoleModel*>(index.model());
        const QString longest = model ? model->longestShownLine() : index.data().toString();
        return {option.fontMetrics.horizontalAdvance(longest) + 16, option.fontMetrics.height() + 4};
    }
};

} // namespace

ConsoleView::ConsoleView(QWidget* parent)
    : QListView(parent)
    , m_model(new ConsoleModel(this))
{
    setProperty("console", true);
    setModel(m_model);
    setItemDelegate(new ConsoleLineDelegate(this));
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setUniformItemSizes(true);
    setTextElideMode(Qt::ElideNone);
    setWordWrap(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);

    // Rows are laid out after they arrive, so the newest line is followed when the scroll range
    // grows rather than when the line is added.
    QScrollBar* bar = verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        if (m_followsNewest)
            verticalScrollBar()->setValue(maximum);
    });
    connect(bar, &QScrollBar::valueChanged, this,
            [this](int value) { m_followsNewest = value >= verticalScrollBar()->maximum() - 4; });
}

void ConsoleView::setConsoleModel(ConsoleModel* model)
{
    if (!model || model == m_model)
        return;
    m_model = model;
    m_followsNewest = true;
    setModel(model);
    // New lines (a fresh console) are followed from their end.
    connect(model, &QAbstractItemModel::modelReset, this, [this] { m_followsNewest = true; });
}

void ConsoleView::setLines(const QStringList& lines)
{
    m_followsNewest = true;
    m_model->setLines(lines);
}

void ConsoleView::appendLine(const QString& line)
{
    m_model->appendLine(line);
}
