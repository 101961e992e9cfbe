/*
 * Paints each audit trail row as a fixed-height rounded card, laid out left to right. The row
 * holds a monospace source badge, the event type in a fixed-width column, the message in the
 * middle and the date right-aligned at the card's end. All text comes from AuditListModel roles,
 * and the theme's dark flag picks every colour.
 */
#include "browsers/history/AuditRowDelegate.h"

#include "browsers/history/AuditListModel.h"
#include "browsers/history/HistoryPalette.h"
#include "ui/RowPainter.h"
#include "ui/Theme.h"
#include "ui/ThemeColors.h"

#include <QPainter>

namespace {

constexpr int CardHeight = 46;
constexpr int CardGap = 8;
constexpr int RightInset = 14;
constexpr int EventTypeWidth = 210;
constexpr int DateWidth = 130;

} // namespace

QSize AuditRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // Each row reserves the card height plus a gap below it. When the option has no width yet
    // (zero or less), 800 is reported as the width.
    return {option.rect.width() > 0 ? option.rect.width() : 800, CardHeight + CardGap};
}

void AuditRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool dark = Theme::isDark();
    // The card stops RightInset pixels short of the row's right edge and is only CardHeight tall,
    // which leaves CardGap of empty space beneath it.
    const QRect card(option.rect.left(), option.rect.top(), option.rect.width() - RightInset, CardHeight);
    RowPainter::drawCard(*painter, card, ThemeColors::cardBg(dark), ThemeColors::cardBorder(dark), 1.0, 10.0);
    const int middle = card.center().y();

    const RowPainter::PillStyle badge{.text = ThemeColors::textSecondary(dark),
                                      .fill = ThemeColors::inputBg(dark),
                                      .outline = ThemeColors::chipBorder(dark),
                                      .height = 20,
                                      .padding = 7,
                                      .radius = 5};
    const QFont badgeFont = RowPainter::monospaceFont(option.font, 0.75, true);
    const QString source = RowPainter::singleLine(index.data(AuditListModel::SourceRole).toString(), 24);
    // The source is cut to 24 characters on one line, and the badge is at least 86 pixels wide so
    // that short source names give badges of equal width.
    const int badgeWidth = std::max(86, RowPainter::pillWidth(QFontMetrics(badgeFont), source, badge));
    const QRect badgeRect(card.left() + 14, middle - badge.height / 2, badgeWidth, badge.height);
    RowPainter::drawPill(*painter, badgeRect, source, badgeFont, badge);

    const QRect typeRect(badgeRect.right() + 14, card.top(), EventTypeWidth, card.height());
    RowPainter::drawText(*painter, typeRect, Qt::AlignVCenter | Qt::AlignLeft,
                         index.data(AuditListModel::EventTypeRole).toString(), HistoryPalette::blueText(dark),
                         RowPainter::monospaceFont(option.font, 0.85, true));
    // The date column is anchored 14 pixels inside the card's right edge; with a 1000-pixel row
    // the card spans 0 to 985, so the date occupies 841 to 970.
    const QRect dateRect(card.right() - 14 - DateWidth, card.top(), DateWidth, card.height());
    QFont small = option.font;
    small.setPointSizeF(option.font.pointSizeF() * 0.85);
    RowPainter::drawText(*painter, dateRect, Qt::AlignVCenter | Qt::AlignRight,
                         index.data(AuditListModel::DateRole).toString(), ThemeColors::textSecondary(dark), small);
    // The message fills whatever lies between the type column and the date column, with 12 pixels
    // on each side. Continuing the example, a 100-pixel badge at 14 puts the type at 127 to 336,
    // so the message runs from 348 to 829.
    const QRect messageRect(QPoint(typeRect.right() + 12, card.top()), QPoint(dateRect.left() - 12, card.bottom()));
    RowPainter::drawText(*painter, messageRect, Qt::AlignVCenter | Qt::AlignLeft,
                         index.data(AuditListModel::MessageRole).toString(), ThemeColors::textPrimary(dark),
                         option.font);
}
