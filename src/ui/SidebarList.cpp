/*
 * Paints each sidebar row through a private delegate and turns a click, or Return, Enter or Space
 * on the current row, into entryChosen with that row's value. The view owns a SidebarListModel,
 * and the delegate takes everything it draws from that model's roles: selected state, count, badge
 * or icon, title and subtitle. Changing the model's data is therefore what repaints a row. The
 * view never sets the selection itself; it only reports a choice, and the model's selected value
 * decides which row gets the blue fill.
 */
#include "ui/SidebarList.h"

#include "ui/RowPainter.h"
#include "ui/SidebarListModel.h"
#include "ui/Theme.h"
#include "ui/ThemeColors.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// Each row gets a slot RowHeight plus RowGap tall, with the gap split between its top and bottom
// edges: a 56-pixel slot holds a 52-pixel row that starts 2 pixels down.
constexpr int RowHeight = 52;
constexpr int RowGap = 4;
// The width of the box for the icon or badge in front of the text; the title starts 9 pixels after
// this box's right edge.
constexpr int LeadWidth = 32;

// Paints one sidebar entry; every row has the same height.
class SidebarDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The width follows the option rect, or is 200 before the view has laid the item out. The
    // height is the same for every index, which is what setUniformItemSizes in the constructor
    // relies on.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return {option.rect.width() > 0 ? option.rect.width() : 200, RowHeight + RowGap};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool dark = Theme::isDark();
        const bool selected = index.data(SidebarListModel::SelectedRole).toBool();
        // The view only reports this state because the constructor turns on mouse tracking and
        // WA_Hover on the viewport.
        const bool hovered = option.state & QStyle::State_MouseOver;
        // The ring needs both the focus state in the option and the painting widget itself holding
        // keyboard focus.
        const bool focused = (option.state & QStyle::State_HasFocus) && option.widget && option.widget->hasFocus();
        // Taking RowGap / 2 off the top and bottom leaves the 4-pixel gap between neighbouring
        // rows unpainted.
        const QRect row = option.rect.adjusted(0, RowGap / 2, 0, -RowGap / 2);

        // Save and restore keep antialiasing, pen and brush confined to the background shape, so
        // the pill, icon and text helpers start from the painter's earlier state.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // A plain row gets no background. The selection fill takes priority over the hover and
        // focus fill, and the 1-pixel focus outline appears only on a focused row that is not
        // selected.
        if (selected || hovered || focused) {
            const QColor fill = selected ? ThemeColors::selectionFill() : ThemeColors::inputBg(dark);
            painter->setPen(focused && !selected ? QPen(ThemeColors::selection(), 1.0) : Qt::NoPen);
            painter->setBrush(fill);
            // The half-pixel inset keeps the antialiased 1-pixel outline inside the row instead of
            // letting half of it spill over the edge.
            painter->drawRoundedRect(QRectF(row).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        }
        painter->restore();

        // Text on a selected row is white so that it reads against the selection fill.
        const QColor text = selected ? QColor(Qt::white) : ThemeColors::textPrimary(dark);
        const QColor secondary = selected ? QColor(Qt::white) : ThemeColors::textSecondary(dark);
        const QFont base = option.font;

        // Count at the end, when the entry has one.
        QRect countRect(row.right() - 2, row.top(), 0, row.height());
        // CountRole is invalid when the entry hides its count. In that case countRect keeps its
        // zero-width default 2 pixels in from the right edge, and that still sets the title's
        // right limit.
        if (const QVariant countValue = index.data(SidebarListModel::CountRole); countValue.isValid()) {
            const QString count = countValue.toString();
            RowPainter::PillStyle countStyle;
            countStyle.text = selected ? QColor(Qt::white) : ThemeColors::textPrimary(dark);
            countStyle.fill = selected ? QColor(255, 255, 255, 46) : ThemeColors::inputBg(dark);
            const QFont countFont = RowPainter::boldFont(base, 0.85);
            // The pill is never narrower than 26. For a row spanning x 0 to 199 with a 26-wide
            // pill, the pill's left edge lands at 199 - 8 - 26 = 165.
            const int countWidth = std::max(26, RowPainter::pillWidth(QFontMetrics(countFont), count, countStyle));
            // The pill is 20 pixels tall and centred on the row: its top sits 10 pixels above the
            // row's centre line.
            countRect = QRect(row.right() - 8 - countWidth, row.center().y() - 10, countWidth, 20);
            RowPainter::drawPill(*painter, countRect, count, countFont, countStyle);
        }

        // Icon or badge in front.
        const QRect lead(row.left() + 8, row.center().y() - 12, LeadWidth, 24);
        // A non-empty badge takes the place of the icon; the icon roles are read only when there
        // is no badge.
        const QString badge = index.data(SidebarListModel::BadgeRole).toString();
        if (!badge.isEmpty()) {
            RowPainter::PillStyle badgeStyle;
            badgeStyle.text = selected ? QColor(Qt::white) : ThemeColors::selection();
            badgeStyle.fill = selected ? QColor(255, 255, 255, 46) : ThemeColors::inputBg(dark);
            badgeStyle.outline = selected ? QColor() : ThemeColors::chipBorder(dark);
            badgeStyle.radius = 6;
            badgeStyle.padding = 4;
            QFont badgeFont = RowPainter::monospaceFont(base, 0.8, true);
            RowPainter::drawPill(*painter, lead.adjusted(0, 2, 0, -2), badge, badgeFont, badgeStyle);
        } else {
            // An invalid icon colour, or any selected row, uses the secondary colour instead. On a
            // selected row that colour is white.
            QColor iconColor = index.data(SidebarListModel::IconColorRole).value<QColor>();
            if (selected || !iconColor.isValid())
                iconColor = secondary;
            // Insetting 6 pixels on each side and 2 pixels top and bottom turns the 32-by-24 lead
            // box into a 20-by-20 icon box.
            RowPainter::drawIcon(*painter, lead.adjusted(6, 2, -6, -2),
                                 index.data(SidebarListModel::IconRole).toString(), iconColor);
        }

        // Title over subtitle.
        const int textLeft = lead.right() + 9;
        // The text runs from just past the lead box to 6 pixels short of the count pill, or of the
        // 2-pixel right margin when the row has no count.
        const int textWidth = countRect.left() - 6 - textLeft;
        const QString subtitle = index.data(SidebarListModel::SubtitleRole).toString();
        const QFont titleFont = RowPainter::boldFont(base);
        QFont subtitleFont = base;
        subtitleFont.setPointSizeF(base.pointSizeF() * 0.85);
        // With no subtitle, the title is centred vertically over the whole row height.
        if (subtitle.isEmpty()) {
            RowPainter::drawText(*painter, QRect(textLeft, row.top(), textWidth, row.height()),
                                 Qt::AlignVCenter | Qt::AlignLeft, index.data().toString(), text, titleFont);
        } else {
            // The title sits bottom-aligned above the centre line and the subtitle top-aligned
            // below it. For a row spanning y 2 to 53, mid is 27: the title box runs from 8 to 27
            // and the subtitle box from 29 to 48.
            const int mid = row.center().y();
            RowPainter::drawText(*painter, QRect(textLeft, row.top() + 6, textWidth, mid - row.top() - 5),
                                 Qt::AlignBottom | Qt::AlignLeft, index.data().toString(), text, titleFont);
            RowPainter::drawText(*painter, QRect(textLeft, mid + 2, textWidth, row.bottom() - mid - 6),
                                 Qt::AlignTop | Qt::AlignLeft, subtitle, secondary, subtitleFont);
        }
    }
};

} // namespace

SidebarList::SidebarList(QWidget* parent)
    : RowListView(parent)
    , m_model(new SidebarListModel(this))
{
    // The model is parented to the view, so it lives exactly as long as the view does.
    setModel(m_model);
    setItemDelegate(new SidebarDelegate(this));
    // All rows share one height, so the view can size every row from a single hint instead of
    // asking about each row.
    setUniformItemSizes(true);
    // Mouse tracking together with WA_Hover on the viewport is what gives the delegate
    // State_MouseOver for its hover fill.
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    // A click only reports the choice; the owner decides whether to call setSelectedValue on the
    // model.
    connect(this, &QListView::clicked, this, &SidebarList::choose);
}

void SidebarList::choose(const QModelIndex& index)
{
    // An invalid index never emits, which guards the keyboard path when nothing is current.
    if (index.isValid())
        emit entryChosen(index.data(SidebarListModel::ValueRole).toString());
}

void SidebarList::keyPressEvent(QKeyEvent* event)
{
    // Return, Enter and Space choose the current row and are accepted here. Every other key,
    // arrows included, goes to the base view for navigation.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
        currentIndex().isValid()) {
        choose(currentIndex());
        event->accept();
        return;
    }
    RowListView::keyPressEvent(event);
}

QRect SidebarList::entryRect(const QString& value) const
{
    // A value that is not in the list gives -1 and an empty rect. A known value's rect is in
    // viewport coordinates and can lie outside the visible area when that row is scrolled away.
    const int row = m_model->rowOf(value);
    return row < 0 ? QRect() : visualRect(m_model->index(row));
}
