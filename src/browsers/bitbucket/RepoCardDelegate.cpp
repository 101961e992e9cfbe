/*
 * Draws each row of the Bitbucket list from the model's roles, where KindRole picks between a
 * project section header and a repository card. cardGeometry lays a card out from the option's
 * rect alone. Both actions(), which the base class uses for clicks and keys, and paintCard call
 * it, so the hit areas always match what is drawn. The buttons are anchored from the card's right
 * edge, deploy first and inspect to its left, and the text column fills the space between the tile
 * and inspect. The workspace the view sets is used only in the slug line.
 */
#include "browsers/bitbucket/RepoCardDelegate.h"

#include "browsers/bitbucket/BitbucketPalette.h"
#include "browsers/bitbucket/RepoListModel.h"
#include "model/BitbucketRepo.h"
#include "ui/RowPainter.h"
#include "ui/Theme.h"
#include "ui/ThemeColors.h"

#include <QAbstractItemView>
#include <QPainter>

// Names returned in each Action; BitbucketView::onRepoAction compares against them to decide what
// a trigger does.
const QString RepoCardDelegate::StarAction = QStringLiteral("star");
const QString RepoCardDelegate::InspectAction = QStringLiteral("inspect");
const QString RepoCardDelegate::DeployAction = QStringLiteral("deploy");

namespace {

// A card row is CardHeight + CardGap, i.e. 92 px tall, with the gap left empty below the 78 px
// card.
constexpr int CardHeight = 78;
constexpr int CardGap = 14; // between entries
constexpr int Padding = 16;

const QString InspectText = QStringLiteral("Inspect Details");
const QString DeployText = QStringLiteral("Deploy ➔");
// Stands in for an empty or blank default branch in the branch chip.
const QString NoValueText = QStringLiteral("—"); // a field Bitbucket sent nothing for

bool isSection(const QModelIndex& index)
{
    // Every row that is not a Section is treated as a repository card.
    return index.data(RepoListModel::KindRole).toInt() == int(RepoListModel::RowKind::Section);
}

} // namespace

RepoCardDelegate::RepoCardDelegate(QAbstractItemView* view)
    : CardRowDelegate(view)
{}

QString RepoCardDelegate::slugLine(const QString& workspace, const BitbucketRepo& repo)
{
    QString line = QStringLiteral("slug: ") + workspace + QLatin1Char('/') + repo.slug;
    if (!repo.updatedOn.isEmpty())
        line += QStringLiteral(" • Updated: ") + repo.updatedOn.left(10);
    return line;
}

QSize RepoCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Section rows take the base class's SectionHeight; card rows take 78 + 14 = 92.
    return {rowWidth(option, 600), isSection(index) ? SectionHeight : CardHeight + CardGap};
}

RepoCardDelegate::CardGeometry RepoCardDelegate::cardGeometry(const QStyleOptionViewItem& option) const
{
    CardGeometry g;
    g.card = cardRect(option, CardHeight);
    const int middle = g.card.center().y();
    // The star is 26 px square, 12 px in from the card's left edge and vertically centred (middle
    // − 13). The 40 px tile sits 8 px after it.
    g.star = QRect(g.card.left() + 12, middle - 13, 26, 26);
    g.tile = QRect(g.star.right() + 8, middle - 20, 40, 40);
    const QFontMetrics metrics(RowPainter::buttonFont(option.font));
    const QSize deploy = RowPainter::buttonSize(metrics, DeployText, true);
    const QSize inspect = RowPainter::buttonSize(metrics, InspectText, true);
    // The +1 makes the deploy button end exactly Padding px inside card.right(), because QRect's
    // right() is left + width − 1.
    g.deploy = QRect(QPoint(g.card.right() - Padding - deploy.width() + 1, middle - deploy.height() / 2), deploy);
    g.inspect = QRect(QPoint(g.deploy.left() - 8 - inspect.width(), middle - inspect.height() / 2), inspect);
    // Inset 14 px on every side. On a 78 px card that leaves 50 px of height: a 22 px name line, a
    // 6 px gap and an 18 px slug line use 46 of them.
    g.text = QRect(QPoint(g.tile.right() + 14, g.card.top() + 14), QPoint(g.inspect.left() - 14, g.card.bottom() - 14));
    return g;
}

QList<CardRowDelegate::Action> RepoCardDelegate::actions(const QStyleOptionViewItem& option,
                                                         const QModelIndex& index) const
{
    // Section headers have no buttons, so they offer no actions to click or key.
    if (!index.isValid() || isSection(index))
        return {};
    const CardGeometry g = cardGeometry(option);
    // The star's labels flip with its state, so the tooltip and accessible text say what a press
    // will do.
    const bool starred = index.data(RepoListModel::StarredRole).toBool();
    return {
        {StarAction, g.star,
         starred ? QStringLiteral("Unstar repository") : QStringLiteral("Star & pin repository to top"),
         starred ? QStringLiteral("Unstar repository") : QStringLiteral("Star repository"), starKey()},
        {InspectAction, g.inspect, QString(), QStringLiteral("Inspect details"), openKey()},
        {DeployAction, g.deploy, QString(), QStringLiteral("Deploy from the Workflow tab"), deployKey()},
    };
}

void RepoCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!isSection(index)) {
        paintCard(painter, option, index);
        return;
    }
    paintSectionRow(
        painter, option, QStringLiteral("folder.fill"), index.data(RepoListModel::ProjectNameRole).toString(),
        index.data(RepoListModel::SectionKeyRole).toString(),
        QString::number(index.data(RepoListModel::SectionCountRole).toLongLong()) + QStringLiteral(" repositories"));
}

void RepoCardDelegate::paintCard(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool dark = Theme::isDark();
    const bool starred = index.data(RepoListModel::StarredRole).toBool();
    const CardGeometry g = cardGeometry(option);
    // Starred cards get the palette's outline; other cards pass an empty QColor.
    paintCardFrame(painter, option, g.card, starred ? BitbucketPalette::starredOutline() : QColor());

    // Star and tile.
    paintStar(painter, index, StarAction, g.star, starred, BitbucketPalette::star(), BitbucketPalette::unsetStar(dark));
    RowPainter::fillRoundedRect(*painter, g.tile, BitbucketPalette::tileFill(), 10);
    RowPainter::drawIcon(*painter, g.tile.adjusted(10, 10, -10, -10), QStringLiteral("shippingbox.fill"),
                         BitbucketPalette::tileIcon());

    // Name line: name, "STARRED", project badge, default-branch chip.
    const QRect text = g.text;
    const int lineHeight = 22;
    const QRect nameLine(text.left(), text.top(), text.width(), lineHeight);
    const QFont nameFont = RowPainter::boldFont(option.font, 1.1);
    const QFont tagFont = RowPainter::boldFont(option.font, 0.75);
    const QFont badgeFont = RowPainter::monospaceFont(option.font, 0.8, true);
    const QFont branchFont = RowPainter::monospaceFont(option.font, 0.85);

    const RowPainter::PillStyle tag =
        RowPainter::tagStyle(BitbucketPalette::starredTagText(dark), BitbucketPalette::starredTagFill());
    const RowPainter::PillStyle badge{.text = ThemeColors::textSecondary(dark),
                                      .fill = ThemeColors::cardBg(dark),
                                      .outline = ThemeColors::chipBorder(dark),
                                      .height = 18,
                                      .padding = 6,
                                      .radius = 5};
    const RowPainter::PillStyle branch{.text = BitbucketPalette::branchText(dark),
                                       .fill = BitbucketPalette::branchChipFill(),
                                       .outline = BitbucketPalette::branchChip(),
                                       .iconSymbol = QStringLiteral("arrow.triangle.branch"),
                                       .height = 20};

    const QString projectKey = RowPainter::singleLine(index.data(RepoListModel::ProjectKeyRole).toString(), 40);
    // A repository without a main branch says so rather than naming one it does not have.
    QString defaultBranch = RowPainter::singleLine(index.data(RepoListModel::DefaultBranchRole).toString(), 80);
    // An empty or whitespace-only branch becomes NoValueText, so the chip is always drawn.
    if (defaultBranch.trimmed().isEmpty())
        defaultBranch = NoValueText;
    // A width of 0 means the pill is skipped. The tag exists only when starred, and the badge only
    // when there is a project key.
    const int tagWidth = starred ? RowPainter::pillWidth(QFontMetrics(tagFont), StarredTagText, tag) : 0;
    const int badgeWidth = projectKey.isEmpty() ? 0 : RowPainter::pillWidth(QFontMetrics(badgeFont), projectKey, badge);
    const int branchWidth = RowPainter::pillWidth(QFontMetrics(branchFont), defaultBranch, branch);
    const int gap = 8;
    // The total width of the pills, each followed by an 8 px gap. Example: not starred, a 40 px
    // badge and a 60 px branch chip give 0 + 48 + 68 = 116.
    const int pills = (tagWidth ? tagWidth + gap : 0) + (badgeWidth ? badgeWidth + gap : 0) + branchWidth + gap;
    const QString name = RowPainter::singleLine(index.data().toString());
    // The name keeps at least a third of the line; the pills after it are clipped to the line.
    const int nameWidth =
        std::min(QFontMetrics(nameFont).horizontalAdvance(name) + 1, std::max(text.width() / 3, text.width() - pills));
    RowPainter::drawText(*painter, QRect(nameLine.left(), nameLine.top(), nameWidth, lineHeight),
                         Qt::AlignVCenter | Qt::AlignLeft, name, ThemeColors::textPrimary(dark), nameFont);
    painter->save();
    // Pills that run past the line's right end are cut off there; save() and restore() keep the
    // clip from reaching the slug line and buttons.
    painter->setClipRect(nameLine);
    int x = nameLine.left() + nameWidth + gap;
    // Each drawn pill moves x past itself and one gap. A zero width draws nothing and leaves x
    // where it is.
    auto pill = [&](const QString& label, int width, const RowPainter::PillStyle& style, const QFont& font) {
        if (width <= 0)
            return;
        RowPainter::drawPill(*painter, QRect(x, nameLine.center().y() - style.height / 2, width, style.height), label,
                             font, style);
        x += width + gap;
    };
    if (starred)
        pill(StarredTagText, tagWidth, tag, tagFont);
    pill(projectKey, badgeWidth, badge, badgeFont);
    pill(defaultBranch, branchWidth, branch, branchFont);
    painter->restore();

    // Slug line.
    BitbucketRepo repo;
    // A temporary repository is filled from the two roles only so slugLine() can build the text
    // the same way as elsewhere.
    repo.slug = index.data(RepoListModel::SlugRole).toString();
    repo.updatedOn = index.data(RepoListModel::UpdatedOnRole).toString();
    const QFont slugFont = RowPainter::monospaceFont(option.font, 0.8);
    // The slug line starts 6 px below the name line and is 18 px tall.
    RowPainter::drawText(*painter, QRect(text.left(), nameLine.bottom() + 6, text.width(), 18),
                         Qt::AlignVCenter | Qt::AlignLeft, slugLine(m_workspace, repo),
                         ThemeColors::textSecondary(dark), slugFont);

    // Buttons.
    paintButton(painter, option, index, InspectAction, g.inspect, InspectText, QStringLiteral("magnifyingglass"),
                RowPainter::ButtonKind::Secondary);
    // The buttons are painted last, so they sit on top of anything drawn under them.
    paintButton(painter, option, index, DeployAction, g.deploy, DeployText, QStringLiteral("bolt.fill"),
                RowPainter::ButtonKind::Primary);
}
