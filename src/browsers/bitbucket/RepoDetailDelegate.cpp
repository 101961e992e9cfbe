/*
 * Paints the rows of the repository inspector's detail list as cards, picking the layout from the
 * row's TabRole. Branches get an icon and a monospace name, tags get a bold name followed by a
 * hash, and any other tab gets a bold title. Rows with a SecondLineRole text are taller and add a
 * smaller line below. deployRect is the single source for the deploy button: paint() draws it and
 * actions() exposes it only when DeployTextRole is non-empty.
 */
#include "browsers/bitbucket/RepoDetailDelegate.h"

#include "browsers/bitbucket/RepoDetailModel.h"
#include "browsers/bitbucket/RepoInspectorState.h"
#include "ui/RowPainter.h"
#include "ui/Theme.h"
#include "ui/ThemeColors.h"

#include <QPainter>

const QString RepoDetailDelegate::DeployAction = QStringLiteral("deploy");

namespace {

// Empty space below each card: sizeHint adds it and rowRect takes it back off the painted card.
constexpr int RowGap = 6;
constexpr int OneLineHeight = 44;
constexpr int TwoLineHeight = 58;

bool hasSecondLine(const QModelIndex& index)
{
    return !index.data(RepoDetailModel::SecondLineRole).toString().isEmpty();
}

} // namespace

RepoDetailDelegate::RepoDetailDelegate(QAbstractItemView* view)
    : CardRowDelegate(view)
{}

QSize RepoDetailDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // For example, a two-line row is 58 + 6 = 64 px tall and a one-line row is 50 px.
    return {rowWidth(option, 500), (hasSecondLine(index) ? TwoLineHeight : OneLineHeight) + RowGap};
}

QRect RepoDetailDelegate::rowRect(const QStyleOptionViewItem& option) const
{
    return option.rect.adjusted(0, 0, 0, -RowGap);
}

QRect RepoDetailDelegate::deployRect(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QString text = index.data(RepoDetailModel::DeployTextRole).toString();
    // No deploy text means no button, and the empty rect also tells actions() and paint() to leave
    // it out.
    if (text.isEmpty())
        return {};
    const QRect row = rowRect(option);
    const QSize size = RowPainter::buttonSize(QFontMetrics(RowPainter::buttonFont(option.font)), text, false);
    // The button ends 10 px inside the row's right edge (the +1 allows for QRect's right() being
    // left + width − 1) and is centred vertically.
    return {QPoint(row.right() - 10 - size.width() + 1, row.center().y() - size.height() / 2), size};
}

QList<CardRowDelegate::Action> RepoDetailDelegate::actions(const QStyleOptionViewItem& option,
                                                           const QModelIndex& index) const
{
    const QRect deploy = deployRect(option, index);
    if (deploy.isEmpty())
        return {};
    // The row's one action, which Return runs.
    return {{DeployAction, deploy, QString(), index.data(RepoDetailModel::DeployTextRole).toString(), openKey()}};
}

void RepoDetailDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool dark = Theme::isDark();
    const QRect row = rowRect(option);
    RowPainter::drawCard(*painter, row, ThemeColors::cardBg(dark), ThemeColors::cardBorder(dark), 1.0, 8.0);

    const QString tab = index.data(RepoDetailModel::TabRole).toString();
    const QRect deploy = deployRect(option, index);
    // The text stops 12 px before the button, or before the row's edge when there is no button.
    const int right = (deploy.isEmpty() ? row.right() : deploy.left()) - 12;
    int left = row.left() + 12;
    const QString secondLine = index.data(RepoDetailModel::SecondLineRole).toString();
    const int firstTop = secondLine.isEmpty() ? row.top() : row.top() + 8;
    const int firstHeight = secondLine.isEmpty() ? row.height() : 22;
    const QColor text = ThemeColors::textPrimary(dark);
    const QColor secondary = ThemeColors::textSecondary(dark);
    const QString title = RowPainter::singleLine(index.data().toString());

    if (tab == RepoInspectorState::BranchesTab) {
        RowPainter::drawIcon(*painter, QRect(left, firstTop + firstHeight / 2 - 7, 14, 14),
                             QStringLiteral("arrow.triangle.branch"), secondary);
        left += 22;
        RowPainter::drawText(*painter, QRect(left, firstTop, right - left, firstHeight),
                             Qt::AlignVCenter | Qt::AlignLeft, title, text, RowPainter::monospaceFont(option.font));
    } else if (tab == RepoInspectorState::TagsTab) {
        const QFont nameFont = RowPainter::monospaceFont(option.font, 1.0, true);
        const QFont hashFont = RowPainter::monospaceFont(option.font, 0.8);
        const QString hash = RowPainter::singleLine(index.data(RepoDetailModel::HashRole).toString(), 40);
        const int hashWidth = QFontMetrics(hashFont).horizontalAdvance(hash) + 1;
        const int nameWidth =
            std::min(QFontMetrics(nameFont).horizontalAdvance(title) + 1, std::max(0, right - left - hashWidth - 10));
        RowPainter::drawText(*painter, QRect(left, firstTop, nameWidth, firstHeight), Qt::AlignVCenter | Qt::AlignLeft,
                             title, text, nameFont);
        RowPainter::drawText(*painter,
                             QRect(left + nameWidth + 10, firstTop, right - left - nameWidth - 10, firstHeight),
                             Qt::AlignVCenter | Qt::AlignLeft, hash, secondary, hashFont);
    } else {
        RowPainter::drawText(*painter, QRect(left, firstTop, right - left, firstHeight),
                             Qt::AlignVCenter | Qt::AlignLeft, title, text, RowPainter::boldFont(option.font));
    }
    if (!secondLine.isEmpty()) {
        // Commit rows show their second line in a smaller monospace font. Other tabs use the item
        // font scaled to 90% of its point size.
        QFont small =
            tab == RepoInspectorState::CommitsTab ? RowPainter::monospaceFont(option.font, 0.85) : option.font;
        if (tab != RepoInspectorState::CommitsTab)
            small.setPointSizeF(option.font.pointSizeF() * 0.9);
        RowPainter::drawText(*painter, QRect(left, firstTop + firstHeight + 2, right - left, 20),
                             Qt::AlignVCenter | Qt::AlignLeft, secondLine, secondary, small);
    }
    if (!deploy.isEmpty())
        paintButton(painter, option, index, DeployAction, deploy,
                    index.data(RepoDetailModel::DeployTextRole).toString(), QString(),
                    RowPainter::ButtonKind::Secondary);
}
