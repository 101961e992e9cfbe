/*
 * Paints each deployment row as a card and reports the row's clickable regions. geometry computes
 * every rectangle of a row from the option and the index, and paint, refLine and actions all take
 * their rectangles from it, so what is drawn and what is hit agree. The card reads left to right:
 * a status dot, the environment badge, the project name with an optional Jira pill above the
 * repository and ref line, the Rollback button, the operator and duration block, and the chevron
 * for details. actions offers Rollback and Details, each with its rectangle, tool tip, spoken name
 * and key.
 */
#include "browsers/history/DeploymentRowDelegate.h"

#include "browsers/history/DeploymentListModel.h"
#include "browsers/history/HistoryPalette.h"
#include "ui/RowPainter.h"
#include "ui/Theme.h"
#include "ui/ThemeColors.h"

#include <QPainter>

#include <cmath>

const QString DeploymentRowDelegate::RollbackAction = QStringLiteral("rollback");
const QString DeploymentRowDelegate::DetailsAction = QStringLiteral("details");
// Rollback is reached from the keyboard with a plain R, with no modifier.
const QKeySequence DeploymentRowDelegate::RollbackKey = QKeySequence(Qt::Key_R);

namespace {

constexpr int CardHeight = 64;
constexpr int CardGap = 10;
constexpr int MetaWidth = 190;
const QString RollbackText = QStringLiteral("Rollback");

QFont badgeFont(const QFont& base)
{
    return RowPainter::monospaceFont(base, 0.8, true);
}

RowPainter::PillStyle environmentBadge(const QString& environment, bool dark)
{
    return {.text = HistoryPalette::environmentText(environment, dark),
            .fill = HistoryPalette::environmentFill(environment),
            .height = 22,
            .radius = 6};
}

} // namespace

DeploymentRowDelegate::DeploymentRowDelegate(QAbstractItemView* view)
    : CardRowDelegate(view)
{}

QString DeploymentRowDelegate::rollbackToolTip(const QString& environment)
{
    return QStringLiteral("Re-deploy this historical build to ") + environment.toUpper();
}

QSize DeploymentRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // Each row takes CardHeight plus CardGap of space below the card, with 800 passed to rowWidth
    // as its fallback width.
    return {rowWidth(option, 800), CardHeight + CardGap};
}

DeploymentRowDelegate::Geometry DeploymentRowDelegate::geometry(const QStyleOptionViewItem& option,
                                                                const QModelIndex& index) const
{
    Geometry g;
    g.card = cardRect(option, CardHeight);
    const int middle = g.card.center().y();
    g.dot = QRect(g.card.left() + 16, middle - 5, 10, 10);
    // The environment is cut to 12 characters on one line before it is measured, the same text
    // paint later draws in the badge.
    const QString environment = RowPainter::singleLine(index.data(DeploymentListModel::EnvironmentRole).toString(), 12);
    const int badgeWidth =
        RowPainter::pillWidth(QFontMetrics(badgeFont(option.font)), environment, environmentBadge(environment, false));
    // The badge is at least 46 pixels wide and 22 high, centred on the card's middle like the
    // 10-pixel dot to its left.
    g.badge = QRect(g.dot.right() + 12, middle - 11, std::max(badgeWidth, 46), 22);
    // The layout is built from the right edge inward: the 28-pixel chevron 12 pixels inside the
    // card, the 190-pixel meta block 10 pixels before it, then the Rollback button sized to its
    // text 14 pixels before that.
    g.chevron = QRect(g.card.right() - 12 - 28, middle - 14, 28, 28);
    g.meta = QRect(g.chevron.left() - 10 - MetaWidth, g.card.top() + 10, MetaWidth, CardHeight - 20);
    const QSize rollback =
        RowPainter::buttonSize(QFontMetrics(RowPainter::buttonFont(option.font)), RollbackText, true);
    g.rollback = QRect(QPoint(g.meta.left() - 14 - rollback.width(), middle - rollback.height() / 2), rollback);
    // The text column takes whatever remains between the badge and the Rollback button, 14 pixels
    // from each and 11 pixels inside the card's top and bottom.
    g.text =
        QRect(QPoint(g.badge.right() + 14, g.card.top() + 11), QPoint(g.rollback.left() - 14, g.card.bottom() - 11));
    return g;
}

DeploymentRowDelegate::RefLine DeploymentRowDelegate::refLine(const QStyleOptionViewItem& option,
                                                              const QModelIndex& index) const
{
    const Geometry g = geometry(option, index);
    // The ref line is the bottom 18 pixels of the text column, under the 20-pixel name line at its
    // top.
    const QRect line(g.text.left(), g.text.bottom() - 18, g.text.width(), 18);
    const QFont monoFont = RowPainter::monospaceFont(option.font, 0.85);
    const QFontMetrics metrics(monoFont);
    const QFontMetricsF exact(monoFont);
    // Whole pixels at or above the text's advance: a width rounded down is a pixel short of it,
    // and the text drawn there is elided (the separator came out as "  •…").
    const auto widthOf = [&exact](const QString& text) {
        return static_cast<int>(std::ceil(exact.horizontalAdvance(text)));
    };
    const QString slug = RowPainter::singleLine(index.data(DeploymentListModel::RepositoryRole).toString());
    const QString ref = RowPainter::singleLine(index.data(DeploymentListModel::GitRefRole).toString());

    RefLine r;
    const QString separator = QStringLiteral("  •  ");
    const int separatorWidth = widthOf(separator);
    // The slug keeps its own width when it fits. Otherwise it takes the room the separator and ref
    // leave, but never less than half the line. For a 400-pixel line, a 20-pixel separator, a
    // 300-pixel slug and a 200-pixel ref, this gives min(300, max(200, 180)) = 200.
    const int slugWidth =
        std::max(0, std::min(widthOf(slug), std::max(line.width() / 2, line.width() - separatorWidth - widthOf(ref))));
    r.slugRect = QRect(line.left(), line.top(), slugWidth, line.height());
    r.slug = metrics.elidedText(slug, Qt::ElideRight, slugWidth);
    // When the slug leaves too little room for the separator, only the slug is filled in, and the
    // separator and ref keep the RefLine defaults.
    if (line.width() - slugWidth < separatorWidth)
        return r;
    r.separatorRect = QRect(r.slugRect.right() + 1, line.top(), separatorWidth, line.height());
    r.separator = separator;
    // The ref takes the rest of the line up to its right edge. In the example, the separator spans
    // 200 to 219 and the ref gets 180 pixels from 220, elided if longer.
    r.refRect = QRect(r.separatorRect.right() + 1, line.top(), line.right() - r.separatorRect.right(), line.height());
    r.ref = metrics.elidedText(ref, Qt::ElideRight, r.refRect.width());
    return r;
}

DeploymentRowDelegate::RefLine DeploymentRowDelegate::refLine(const QModelIndex& index) const
{
    // Gets its style option from optionFor for callers that hold only an index, so the result
    // matches what paint computes.
    return refLine(optionFor(index), index);
}

QList<CardRowDelegate::Action> DeploymentRowDelegate::actions(const QStyleOptionViewItem& option,
                                                              const QModelIndex& index) const
{
    // An invalid index has no actions. Otherwise both rectangles come from the same geometry paint
    // uses.
    if (!index.isValid())
        return {};
    const Geometry g = geometry(option, index);
    const QString environment = index.data(DeploymentListModel::EnvironmentRole).toString();
    return {
        {RollbackAction, g.rollback, rollbackToolTip(environment),
         QStringLiteral("Roll back ") + environment.toUpper() + QStringLiteral(" to this build"), RollbackKey},
        {DetailsAction, g.chevron, QStringLiteral("Show deployment details"), QStringLiteral("Show details"),
         openKey()},
    };
}

void DeploymentRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool dark = Theme::isDark();
    const Geometry g = geometry(option, index);
    paintCardFrame(painter, option, g.card);

    // Status dot and environment badge.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(HistoryPalette::statusDot(index.data(DeploymentListModel::StatusRole).toString()));
    painter->drawEllipse(g.dot);
    painter->restore();
    const QString environment = RowPainter::singleLine(index.data(DeploymentListModel::EnvironmentRole).toString(), 12);
    RowPainter::PillStyle badge = environmentBadge(environment, dark);
    RowPainter::drawPill(*painter, g.badge, environment, badgeFont(option.font), badge);

    // Project and Jira badge; repository • ref.
    const QFont nameFont = RowPainter::boldFont(option.font, 1.05);
    const QFont monoFont = RowPainter::monospaceFont(option.font, 0.85);
    const QString project = RowPainter::singleLine(index.data(DeploymentListModel::ProjectRole).toString());
    const QString jiraKey = RowPainter::singleLine(index.data(DeploymentListModel::JiraKeyRole).toString(), 40);
    const RowPainter::PillStyle jira{.text = HistoryPalette::blueText(dark),
                                     .fill = HistoryPalette::blueFill(),
                                     .height = 18,
                                     .padding = 6,
                                     .radius = 5};
    const QFont jiraFont = RowPainter::monospaceFont(option.font, 0.75, true);
    // Without a Jira key no pill is measured, and the project name may use the whole text width.
    const int jiraWidth = jiraKey.isEmpty() ? 0 : RowPainter::pillWidth(QFontMetrics(jiraFont), jiraKey, jira);
    const QRect nameLine(g.text.left(), g.text.top(), g.text.width(), 20);
    // The name gets its own advance plus one pixel, capped by the room the Jira pill and its
    // 8-pixel gap leave, but never under half the column; a long name can therefore push the pill
    // past the line's end.
    const int nameWidth = std::min(QFontMetrics(nameFont).horizontalAdvance(project) + 1,
                                   std::max(g.text.width() / 2, g.text.width() - (jiraWidth ? jiraWidth + 8 : 0)));
    RowPainter::drawText(*painter, QRect(nameLine.left(), nameLine.top(), nameWidth, nameLine.height()),
                         Qt::AlignVCenter | Qt::AlignLeft, project, ThemeColors::textPrimary(dark), nameFont);
    if (jiraWidth > 0) {
        painter->save();
        // The pill is clipped to the name line, so a pill pushed past the text column by a long
        // name is cut at the column's edge and does not run into the Rollback button.
        painter->setClipRect(nameLine);
        RowPainter::drawPill(
            *painter,
            QRect(nameLine.left() + nameWidth + 8, nameLine.center().y() - jira.height / 2, jiraWidth, jira.height),
            jiraKey, jiraFont, jira);
        painter->restore();
    }
    const RefLine line = refLine(option, index);
    RowPainter::drawText(*painter, line.slugRect, Qt::AlignVCenter | Qt::AlignLeft, line.slug,
                         ThemeColors::textSecondary(dark), monoFont);
    RowPainter::drawText(*painter, line.separatorRect, Qt::AlignVCenter | Qt::AlignLeft, line.separator,
                         ThemeColors::textSecondary(dark), monoFont);
    RowPainter::drawText(*painter, line.refRect, Qt::AlignVCenter | Qt::AlignLeft, line.ref,
                         HistoryPalette::blueText(dark), monoFont);

    // Rollback, the operator block, the chevron.
    paintButton(painter, option, index, RollbackAction, g.rollback, RollbackText,
                QStringLiteral("arrow.uturn.backward.circle.fill"), RowPainter::ButtonKind::Secondary);
    // The meta block is split into two halves: the operator on top, and the duration and date
    // below, both right-aligned. The date line takes the remainder, so an odd height loses no
    // pixel.
    const QRect operatorLine(g.meta.left(), g.meta.top(), g.meta.width(), g.meta.height() / 2);
    const QRect dateLine(g.meta.left(), operatorLine.bottom() + 1, g.meta.width(),
                         g.meta.height() - operatorLine.height());
    RowPainter::drawText(*painter, operatorLine, Qt::AlignVCenter | Qt::AlignRight,
                         index.data(DeploymentListModel::OperatorRole).toString(), ThemeColors::textPrimary(dark),
                         RowPainter::boldFont(option.font, 0.95));
    QFont small = option.font;
    small.setPointSizeF(option.font.pointSizeF() * 0.85);
    RowPainter::drawText(*painter, dateLine, Qt::AlignVCenter | Qt::AlignRight,
                         index.data(DeploymentListModel::DurationDateRole).toString(), ThemeColors::textSecondary(dark),
                         small);
    // The hover backdrop for DetailsAction goes down before the chevron, so the icon is painted
    // over it.
    paintHoverBackdrop(painter, index, DetailsAction, g.chevron);
    // The icon is inset 6 pixels on every side, which leaves a 16 by 16 glyph inside the 28-pixel
    // chevron box.
    RowPainter::drawIcon(*painter, g.chevron.adjusted(6, 6, -6, -6), QStringLiteral("chevron.right"),
                         ThemeColors::textSecondary(dark));
}
