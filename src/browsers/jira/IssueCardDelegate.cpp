/*
 * Lays out and paints the rows of the Jira list. Section rows go to the base class's section
 * painter; issue cards go through cardGeometry(), which computes every rectangle from the option
 * rect and the row's model roles. actions() turns those same rectangles into the clickable, named
 * and keyed actions, so hit-testing always agrees with painting. sizeHint() caches card heights by
 * summary line spacing and by whether the matched-branch band is shown. Quick-transition buttons
 * come from quickTransitionsFor() on the status text and are named by position as "quick:N".
 */
#include "browsers/jira/IssueCardDelegate.h"

#include "browsers/jira/IssueListModel.h"
#include "browsers/jira/JiraPalette.h"
#include "ui/RowPainter.h"
#include "ui/Theme.h"
#include "ui/ThemeColors.h"

#include <QAbstractItemView>
#include <QPainter>

using namespace JiraIssueRules;

// These are the names actions() registers and paintButton()/isHovered() look up. Quick transitions
// are named by quickAction() instead.
const QString IssueCardDelegate::StarAction = QStringLiteral("star");
const QString IssueCardDelegate::WebAction = QStringLiteral("web");
const QString IssueCardDelegate::DeployBranchAction = QStringLiteral("deployBranch");
const QString IssueCardDelegate::InspectAction = QStringLiteral("inspect");
const QString IssueCardDelegate::DeployAction = QStringLiteral("deploy");
const QKeySequence IssueCardDelegate::WebKey = QKeySequence(Qt::Key_W);
const QKeySequence IssueCardDelegate::DeployBranchKey = QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D);

namespace {

constexpr int CardGap = 14; // between entries
constexpr int Padding = 16;
// HeaderHeight is also the height of the "↗ Web" button, which fills the header line.
constexpr int HeaderHeight = 30;
constexpr int BandHeight = 38;
constexpr int ActionHeight = 30;
constexpr int QuickHeight = 26;
constexpr int SpinnerSize = 12;
constexpr int Gap = 8;

const QString WebText = QStringLiteral("↗ Web");
const QString DeployBranchText = QStringLiteral("⚡ Deploy Branch");
const QString InspectText = QStringLiteral("Inspect / Transitions");
const QString DeployText = QStringLiteral("Deploy ➔");
const QString MatchedText = QStringLiteral("Auto-matched Bitbucket: ");
const QString QuickPrefix = QStringLiteral("quick:");
const QString NoValueText = QStringLiteral("—"); // a field Jira sent nothing for

// KindRole separates section header rows from issue rows; any other kind is treated as a card.
bool isSection(const QModelIndex& index)
{
    return index.data(IssueListModel::KindRole).toInt() == int(IssueListModel::RowKind::Section);
}

// The summary is 5% larger than the row font. A font set in pixels reports a point size of -1 and
// is left unchanged.
QFont summaryFont(const QFont& base)
{
    QFont font = base;
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 1.05);
    return font;
}

// A filled badge gets a tinted background and 7 px of padding. An unfilled one, used for priority,
// is bare coloured text with no padding.
RowPainter::PillStyle badgeStyle(const Badge& badge, bool dark, bool filled)
{
    return {.text = JiraPalette::hueText(badge.hue, dark),
            .fill = filled ? JiraPalette::hueFill(badge.hue, dark, 0.12f) : QColor(),
            .iconSymbol = badge.iconSymbol,
            .height = 20,
            .padding = filled ? 7 : 0,
            .radius = 6};
}

RowPainter::PillStyle quickStyle(const QuickTransition& button, bool dark, bool hovered)
{
    // A hovered quick button doubles its tint from 0.1 to 0.2, which is the only hover feedback it
    // gets.
    return {.text = JiraPalette::hueText(button.hue, dark),
            .fill = JiraPalette::hueFill(button.hue, dark, hovered ? 0.2f : 0.1f),
            .height = QuickHeight,
            .padding = 10,
            .radius = 8};
}

} // namespace

IssueCardDelegate::IssueCardDelegate(QAbstractItemView* view)
    : CardRowDelegate(view)
{}

QString IssueCardDelegate::quickAction(int index)
{
    // For example, quickAction(2) gives "quick:2", which quickIndex() turns back into 2.
    return QuickPrefix + QString::number(index);
}

std::optional<int> IssueCardDelegate::quickIndex(const QString& action)
{
    // Names without the prefix, such as "star", give nullopt, and so does "quick:x", whose number
    // fails to parse.
    if (!action.startsWith(QuickPrefix))
        return std::nullopt;
    bool ok = false;
    const int index = action.mid(QuickPrefix.size()).toInt(&ok);
    return ok ? std::optional<int>(index) : std::nullopt;
}

IssueCardDelegate::CardGeometry IssueCardDelegate::cardGeometry(const QStyleOptionViewItem& option,
                                                                const QModelIndex& index) const
{
    CardGeometry g;
    const bool matched = index.data(IssueListModel::MatchedRefRole).isValid();
    const bool updating = index.data(IssueListModel::UpdatingRole).toBool();
    const QFontMetrics buttonMetrics(RowPainter::buttonFont(option.font));
    const int lineSpacing = QFontMetrics(summaryFont(option.font)).lineSpacing();
    // Room on the right keeps the cards clear of the scroll bar.
    const int left = option.rect.left();
    // RightInset is subtracted from the full row width before any part is placed.
    const int width = option.rect.width() - RightInset;
    const int inner = width - 2 * Padding;

    int y = option.rect.top() + 12;
    // The header starts 4 px left of the padding and is 4 px wider, leaving room around the star.
    g.header = QRect(left + Padding - 4, y, inner + 4, HeaderHeight);
    g.star = QRect(left + 12, y + 2, 26, 26);
    const QSize web = RowPainter::buttonSize(buttonMetrics, WebText, false);
    g.web = QRect(QPoint(left + width - Padding - web.width(), y), QSize(web.width(), HeaderHeight));
    const QFont badgeFont = RowPainter::boldFont(option.font, 0.75);
    const Badge status = statusBadge(RowPainter::singleLine(index.data(IssueListModel::StatusRole).toString(), 60));
    const int statusWidth =
        RowPainter::pillWidth(QFontMetrics(badgeFont), status.text, badgeStyle(status, false, true));
    // The status badge sits Gap to the left of "↗ Web", centred vertically: (30 - 20) / 2 = 5 px
    // below the header top.
    g.status = QRect(g.web.left() - Gap - statusWidth, y + (HeaderHeight - 20) / 2, statusWidth, 20);
    y += HeaderHeight + 8;

    // The summary always takes two lines of height, however short its text, which keeps card
    // heights independent of content.
    g.summary = QRect(left + Padding, y, inner, 2 * lineSpacing);
    y = g.summary.bottom() + 1;
    // The band and its "Deploy Branch" button are placed only when the row carries a matched ref;
    // otherwise they stay empty rectangles.
    if (matched) {
        y += 10;
        g.band = QRect(left + Padding, y, inner, BandHeight);
        const QSize deploy = RowPainter::buttonSize(buttonMetrics, DeployBranchText, true);
        g.deployBranch = QRect(QPoint(g.band.right() - 4 - deploy.width(), g.band.top() + (BandHeight - 30) / 2),
                               QSize(deploy.width(), 30));
        y = g.band.bottom() + 1;
    }
    // The divider sits 10 px below the summary or band, and the action row starts 11 px below it.
    y += 10;
    g.dividerY = y;
    y += 11;

    const QSize deploy = RowPainter::buttonSize(buttonMetrics, DeployText, false);
    const QSize inspect = RowPainter::buttonSize(buttonMetrics, InspectText, true);
    // "Deploy ➔" is right-aligned to the padding, and "Inspect / Transitions" sits Gap to its
    // left.
    g.deploy = QRect(QPoint(left + width - Padding - deploy.width(), y), QSize(deploy.width(), ActionHeight));
    g.inspect = QRect(QPoint(g.deploy.left() - Gap - inspect.width(), y), QSize(inspect.width(), ActionHeight));
    int right = g.inspect.left() - Gap;
    const QList<QuickTransition> buttons = quickTransitionsFor(index.data(IssueListModel::StatusRole).toString());
    const QFont quickFont = RowPainter::boldFont(option.font, 0.85);
    QList<QRect> quick;
    // Buttons are packed right to left from Inspect and prepended, so quick[i] still matches
    // buttons[i]. For example, with widths 80 and 60 and Inspect's left edge at 500, button 1
    // spans 432–492 and button 0 spans 344–424.
    for (qsizetype i = buttons.size() - 1; i >= 0; --i) {
        int buttonWidth = RowPainter::pillWidth(QFontMetrics(quickFont), buttons.at(i).label,
                                                quickStyle(buttons.at(i), false, false));
        // While the card is updating, each button widens by 17 px to hold the spinner, so the
        // assignee area shrinks.
        if (updating)
            buttonWidth += SpinnerSize + 5;
        const QRect rect(right - buttonWidth, y + (ActionHeight - QuickHeight) / 2, buttonWidth, QuickHeight);
        quick.prepend(rect);
        right = rect.left() - Gap;
    }
    g.quick = quick;
    // The assignee gets whatever is left of the quick buttons, clamped to zero when the buttons
    // fill the row.
    g.assignee = QRect(left + Padding, y, std::max(0, right - 4 - left - Padding), ActionHeight);
    y += ActionHeight + 14;
    // The card height follows from the steps above. For example, at top 0 with a 17 px line
    // spacing: header to 50, summary to 84, divider at 94, actions at 105, card height 149; with a
    // band it is 197.
    g.card = QRect(left, option.rect.top(), width, y - option.rect.top());
    return g;
}

QList<CardRowDelegate::Action> IssueCardDelegate::actions(const QStyleOptionViewItem& option,
                                                          const QModelIndex& index) const
{
    // Invalid indexes and section rows have no actions.
    if (!index.isValid() || isSection(index))
        return {};
    const CardGeometry g = cardGeometry(option, index);
    const bool starred = index.data(IssueListModel::StarredRole).toBool();
    // Star and Web are always present, and they are the only actions given the first text; every
    // other action passes an empty one.
    QList<Action> list{
        {StarAction, g.star, starred ? QStringLiteral("Unstar Issue") : QStringLiteral("Star Issue & Pin to Top"),
         starred ? QStringLiteral("Unstar issue") : QStringLiteral("Star issue"), starKey()},
        {WebAction, g.web, QStringLiteral("Open in Jira Cloud Web Browser"), QStringLiteral("Open in web browser"),
         WebKey},
    };
    // A non-empty band means the row has a matched ref, so Deploy Branch is offered only then.
    if (!g.band.isEmpty())
        list.append({DeployBranchAction, g.deployBranch, QString(),
                     QStringLiteral("Deploy matched branch ") + index.data(IssueListModel::MatchedRefRole).toString(),
                     DeployBranchKey});
    const QList<QuickTransition> buttons = quickTransitionsFor(index.data(IssueListModel::StatusRole).toString());
    // Quick transitions get keys 1, 2, 3, … by position, through Qt::Key_1 + i.
    for (int i = 0; i < g.quick.size() && i < buttons.size(); ++i) {
        // The arrow in front of a button's label is decoration.
        QString label = buttons.at(i).label;
        if (label.startsWith(QStringLiteral("➔ ")))
            label = label.mid(2);
        list.append({quickAction(i), g.quick.at(i), QString(), QStringLiteral("Transition: ") + label,
                     QKeySequence(Qt::Key(Qt::Key_1 + i))});
    }
    list.append({InspectAction, g.inspect, QString(), QStringLiteral("Inspect / Transitions"), openKey()});
    list.append({DeployAction, g.deploy, QString(), QStringLiteral("Deploy from the Workflow tab"), deployKey()});
    return list;
}

QSize IssueCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int width = rowWidth(option, 700);
    if (isSection(index))
        return {width, SectionHeight};
    // A card's height depends only on the font and on whether it has a band, not on its texts
    // or width: worked out once per such pair, so laying out a long list measures no text.
    const bool matched = index.data(IssueListModel::MatchedRefRole).isValid();
    const int lineSpacing = QFontMetrics(summaryFont(option.font)).lineSpacing();
    // The key keeps each line-spacing and band pair distinct: a 17 px spacing gives 34 without a
    // band and 35 with one.
    const qint64 key = qint64(lineSpacing) * 2 + (matched ? 1 : 0);
    auto it = m_cardHeights.constFind(key);
    if (it == m_cardHeights.constEnd()) {
        // Height is measured with the top set to 0, which is fine because the height depends on
        // neither position nor width.
        QStyleOptionViewItem sized = option;
        sized.rect = QRect(0, 0, width, 0);
        it = m_cardHeights.insert(key, cardGeometry(sized, index).card.height());
    }
    // CardGap is added under every card as the space before the next row.
    return {width, *it + CardGap};
}

void IssueCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!isSection(index)) {
        paintCard(painter, option, index);
        return;
    }
    paintSectionRow(
        painter, option, QStringLiteral("checklist"), index.data(IssueListModel::SectionNameRole).toString(),
        index.data(IssueListModel::SectionKeyRole).toString(),
        QString::number(index.data(IssueListModel::SectionCountRole).toLongLong()) + QStringLiteral(" issues"));
}

void IssueCardDelegate::paintCard(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool dark = Theme::isDark();
    const CardGeometry g = cardGeometry(option, index);
    const bool starred = index.data(IssueListModel::StarredRole).toBool();
    // "In progress" is any status containing "progress", ignoring case. A starred card's outline
    // takes precedence over it, and other cards get an invalid colour.
    const bool inProgress = index.data(IssueListModel::StatusRole).toString().toLower().contains(u"progress");
    paintCardFrame(painter, option, g.card,
                   starred      ? JiraPalette::starredOutline()
                   : inProgress ? JiraPalette::inProgressOutline()
                                : QColor());
    paintHeader(painter, option, index, g, dark);

    RowPainter::drawTextLines(*painter, g.summary, index.data(IssueListModel::SummaryRole).toString(),
                              ThemeColors::textPrimary(dark), summaryFont(option.font), 2);

    if (!g.band.isEmpty()) {
        RowPainter::fillRoundedRect(*painter, g.band, JiraPalette::matchBandFill(), 8);
        const QColor bandText = JiraPalette::matchBandText(dark);
        const QRect icon(g.band.left() + 10, g.band.center().y() - 8, 16, 16);
        RowPainter::drawIcon(*painter, icon, QStringLiteral("point.3.filled.connected.trianglepath.dotted"),
                             ThemeColors::accent());
        const QFont labelFont = RowPainter::boldFont(option.font, 0.9);
        const int labelLeft = icon.right() + 8;
        const int labelWidth = QFontMetrics(labelFont).horizontalAdvance(MatchedText);
        const int textRight = g.deployBranch.left() - 10;
        // The label is clipped to whichever is smaller, its own width or the room left before the
        // Deploy Branch button.
        RowPainter::drawText(
            *painter, QRect(labelLeft, g.band.top(), std::min(labelWidth + 1, textRight - labelLeft), g.band.height()),
            Qt::AlignVCenter | Qt::AlignLeft, MatchedText, bandText, labelFont);
        // The matched ref follows the label in a monospace font and is cut off at the same right
        // edge.
        const int refLeft = labelLeft + labelWidth + 2;
        RowPainter::drawText(*painter, QRect(refLeft, g.band.top(), textRight - refLeft, g.band.height()),
                             Qt::AlignVCenter | Qt::AlignLeft, index.data(IssueListModel::MatchedRefRole).toString(),
                             bandText, RowPainter::monospaceFont(option.font, 0.9, true));
        paintButton(painter, option, index, DeployBranchAction, g.deployBranch, DeployBranchText,
                    QStringLiteral("arrow.right"), RowPainter::ButtonKind::Primary);
    }

    // Saving and restoring the painter keeps the divider pen from leaking into the action painting
    // that follows.
    painter->save();
    painter->setPen(QPen(ThemeColors::headerBorder(dark), 1.0));
    painter->drawLine(g.card.left() + Padding, g.dividerY, g.card.right() - Padding, g.dividerY);
    painter->restore();
    paintActions(painter, option, index, g, dark);
}

void IssueCardDelegate::paintHeader(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                                    const CardGeometry& g, bool dark) const
{
    const bool starred = index.data(IssueListModel::StarredRole).toBool();
    paintStar(painter, index, StarAction, g.star, starred, JiraPalette::star(), JiraPalette::unsetStar(dark));

    const QFont badgeFont = RowPainter::boldFont(option.font, 0.75);
    const int middle = g.header.center().y();
    const Badge status = statusBadge(RowPainter::singleLine(index.data(IssueListModel::StatusRole).toString(), 60));
    RowPainter::drawPill(*painter, g.status, status.text, badgeFont, badgeStyle(status, dark, true));
    paintButton(painter, option, index, WebAction, g.web, WebText, QString(), RowPainter::ButtonKind::Secondary);

    // Type badge, key, "STARRED", priority: clipped to the room left of the status badge.
    const QRect line(g.star.right() + 8, g.header.top(), std::max(0, g.status.left() - 8 - g.star.right() - 8),
                     g.header.height());
    painter->save();
    painter->setClipRect(line);
    int x = line.left();
    const Badge type = typeBadge(RowPainter::singleLine(index.data(IssueListModel::IssueTypeRole).toString(), 40));
    const RowPainter::PillStyle typeStyle = badgeStyle(type, dark, true);
    const int typeWidth = RowPainter::pillWidth(QFontMetrics(badgeFont), type.text, typeStyle);
    RowPainter::drawPill(*painter, QRect(x, middle - 10, typeWidth, 20), type.text, badgeFont, typeStyle);
    x += typeWidth + Gap;

    const QFont keyFont = RowPainter::monospaceFont(option.font, 1.0, true);
    const QString key = RowPainter::singleLine(index.data(IssueListModel::KeyRole).toString(), 60);
    // The key's width is limited to the space left on the line, so later parts may start past the
    // clip and not be drawn.
    const int keyWidth = std::min(QFontMetrics(keyFont).horizontalAdvance(key) + 1, std::max(0, line.right() - x));
    RowPainter::drawText(*painter, QRect(x, line.top(), keyWidth, line.height()), Qt::AlignVCenter | Qt::AlignLeft, key,
                         ThemeColors::textPrimary(dark), keyFont);
    x += keyWidth + Gap;

    if (starred) {
        const RowPainter::PillStyle tag =
            RowPainter::tagStyle(JiraPalette::starredTagText(dark), JiraPalette::starredTagFill());
        const int tagWidth = RowPainter::pillWidth(QFontMetrics(badgeFont), StarredTagText, tag);
        RowPainter::drawPill(*painter, QRect(x, middle - 9, tagWidth, 18), StarredTagText, badgeFont, tag);
        x += tagWidth + Gap;
    }
    // An issue without a priority says so rather than showing one Jira never set.
    const QString priorityName = RowPainter::singleLine(index.data(IssueListModel::PriorityRole).toString(), 40);
    const Badge priority =
        priorityName.trimmed().isEmpty() ? Badge{NoValueText, QString(), Hue::Grey} : priorityBadge(priorityName);
    const RowPainter::PillStyle priorityStyle = badgeStyle(priority, dark, false);
    const int priorityWidth = RowPainter::pillWidth(QFontMetrics(badgeFont), priority.text, priorityStyle);
    RowPainter::drawPill(*painter, QRect(x, middle - 10, priorityWidth, 20), priority.text, badgeFont, priorityStyle);
    painter->restore();
}

void IssueCardDelegate::paintActions(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                                     const CardGeometry& g, bool dark) const
{
    const QColor secondary = ThemeColors::textSecondary(dark);
    // The assignee is drawn only when wider than 24 px, enough for the 16 px icon plus the 22 px
    // text offset to leave some text.
    if (g.assignee.width() > 24) {
        const QRect icon(g.assignee.left(), g.assignee.center().y() - 8, 16, 16);
        RowPainter::drawIcon(*painter, icon, QStringLiteral("person.crop.circle"), secondary);
        RowPainter::drawText(*painter, g.assignee.adjusted(22, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                             index.data(IssueListModel::AssigneeRole).toString(), secondary, option.font);
    }

    const bool updating = index.data(IssueListModel::UpdatingRole).toBool();
    const QList<QuickTransition> buttons = quickTransitionsFor(index.data(IssueListModel::StatusRole).toString());
    const QFont quickFont = RowPainter::boldFont(option.font, 0.85);
    for (int i = 0; i < g.quick.size() && i < buttons.size(); ++i) {
        const QuickTransition& button = buttons.at(i);
        const RowPainter::PillStyle style = quickStyle(button, dark, isHovered(index, quickAction(i)));
        QRect rect = g.quick.at(i);
        if (updating) {
            // The spinner precedes the label while the card's transition runs.
            RowPainter::drawPill(*painter, rect, QString(), quickFont, style);
            const QRectF spinner(rect.left() + style.padding, rect.center().y() - SpinnerSize / 2.0 + 0.5, SpinnerSize,
                                 SpinnerSize);
            RowPainter::drawSpinner(*painter, spinner, m_spinnerAngle, style.text);
            // The label pass drops the fill, because the background was already drawn under the
            // spinner; its rectangle starts after the spinner's 17 px.
            RowPainter::PillStyle label = style;
            label.fill = QColor();
            rect.setLeft(rect.left() + SpinnerSize + 5);
            RowPainter::drawPill(*painter, rect, button.label, quickFont, label);
        } else {
            RowPainter::drawPill(*painter, rect, button.label, quickFont, style);
        }
    }

    // Inspect and Deploy are painted last, in the rectangles actions() uses for their hit areas.
    paintButton(painter, option, index, InspectAction, g.inspect, InspectText, QStringLiteral("magnifyingglass"),
                RowPainter::ButtonKind::Secondary);
    paintButton(painter, option, index, DeployAction, g.deploy, DeployText, QString(), RowPainter::ButtonKind::Primary);
}
