/*
 * Paints the Jenkins list rows as cards. A folder has a folder icon, a "FOLDER" badge and an Open
 * button. A job has a weather glyph, a status badge, its path, a last-success summary and Build,
 * console and Deploy buttons. geometry() lays out each card from right to left, and both paint()
 * and actions() call it, so the click areas match the painted buttons. The action ids passed to
 * paintButton() must equal those returned by actions(). The card frame, the buttons and the keys
 * come from CardRowDelegate.
 */
#include "browsers/jenkins/JenkinsItemDelegate.h"

#include "browsers/jenkins/JenkinsItemModel.h"
#include "browsers/jenkins/JenkinsPalette.h"
#include "ui/RowPainter.h"
#include "ui/Theme.h"
#include "ui/ThemeColors.h"

#include <QPainter>

// These ids link each painted button to its entry in actions().
const QString JenkinsItemDelegate::OpenAction = QStringLiteral("open");
const QString JenkinsItemDelegate::BuildAction = QStringLiteral("build");
const QString JenkinsItemDelegate::ConsoleAction = QStringLiteral("console");
const QString JenkinsItemDelegate::DeployAction = QStringLiteral("deploy");
const QKeySequence JenkinsItemDelegate::ConsoleKey = QKeySequence(Qt::Key_C);

namespace {

// Each row is 74 px tall: a 64 px card plus a 10 px gap.
constexpr int CardHeight = 64;
constexpr int CardGap = 10;
constexpr int Padding = 14;
constexpr int ButtonGap = 8;
constexpr int SummaryWidth = 110;

const QString OpenText = QStringLiteral("Open");
const QString BuildText = QStringLiteral("Build");
const QString DeployText = QStringLiteral("Deploy");

} // namespace

JenkinsItemDelegate::JenkinsItemDelegate(QAbstractItemView* view)
    : CardRowDelegate(view)
{}

// Any value other than exactly "sunny", empty included, gets the storm glyph.
QString JenkinsItemDelegate::weatherGlyph(const QString& weather)
{
    return weather == QLatin1String("sunny") ? QStringLiteral("☀️") : QStringLiteral("⛈️");
}

QSize JenkinsItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {rowWidth(option, 600), CardHeight + CardGap};
}

JenkinsItemDelegate::Geometry JenkinsItemDelegate::geometry(const QStyleOptionViewItem& option, bool isFolder) const
{
    Geometry g;
    g.card = cardRect(option, CardHeight);
    const int middle = g.card.center().y();
    g.icon = QRect(g.card.left() + Padding, middle - 14, 28, 28);
    const QFontMetrics metrics(RowPainter::buttonFont(option.font));
    // QRect::right() is left + width − 1, so adding 1 makes `right` an exclusive edge. For a card
    // at x 0 with width 500, right is 486; an 80 px button takes x 406–485, and the next button
    // ends before 398.
    int right = g.card.right() - Padding + 1;
    auto place = [&](const QSize& size) {
        const QRect rect(QPoint(right - size.width(), middle - size.height() / 2), size);
        right = rect.left() - ButtonGap;
        return rect;
    };
    if (isFolder) {
        g.open = place(RowPainter::buttonSize(metrics, OpenText, true));
    } else {
        // For a job, Deploy is placed rightmost, then the console button, then Build, then the 110
        // px summary, each further left.
        g.deploy = place(RowPainter::buttonSize(metrics, DeployText, true));
        // The console button is a square as tall as a text button, so all three buttons line up.
        const int side = RowPainter::buttonSize(metrics, QString(), false).height();
        g.console = place(QSize(side, side));
        g.build = place(RowPainter::buttonSize(metrics, BuildText, true));
        g.summary = QRect(right - SummaryWidth, g.card.top() + 10, SummaryWidth, CardHeight - 20);
        right = g.summary.left() - ButtonGap;
    }
    // The text block is 64 − 22 = 42 px tall, which holds the 22 px name line, a 4 px gap and the
    // 16 px path line.
    g.text = QRect(QPoint(g.icon.right() + 14, g.card.top() + 11), QPoint(right - 6, g.card.bottom() - 11));
    return g;
}

QList<CardRowDelegate::Action> JenkinsItemDelegate::actions(const QStyleOptionViewItem& option,
                                                            const QModelIndex& index) const
{
    if (!index.isValid())
        return {};
    const bool isFolder = index.data(JenkinsItemModel::IsFolderRole).toBool();
    const Geometry g = geometry(option, isFolder);
    // A folder offers only Open. A job's Build button uses the same openKey() shortcut.
    if (isFolder)
        return {{OpenAction, g.open, QStringLiteral("Open this folder"), QStringLiteral("Open folder"), openKey()}};
    return {
        {BuildAction, g.build, QStringLiteral("Trigger a build of this job"), QStringLiteral("Build with parameters"),
         openKey()},
        {ConsoleAction, g.console, QStringLiteral("Open the live console of the newest build"),
         QStringLiteral("Open live console"), ConsoleKey},
        {DeployAction, g.deploy, QStringLiteral("Deploy this job from the Workflow tab"),
         QStringLiteral("Deploy from the Workflow tab"), deployKey()},
    };
}

void JenkinsItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool dark = Theme::isDark();
    const bool isFolder = index.data(JenkinsItemModel::IsFolderRole).toBool();
    const Geometry g = geometry(option, isFolder);
    paintCardFrame(painter, option, g.card);

    // Icon: the folder, or the job's weather.
    if (isFolder) {
        RowPainter::drawIcon(*painter, g.icon.adjusted(2, 2, -2, -2), QStringLiteral("folder.fill"),
                             JenkinsPalette::folderIcon());
    } else {
        // The glyph is drawn at 1.5 times the row font; save() and restore() keep this font and
        // pen from reaching the later drawing.
        QFont glyphFont = option.font;
        glyphFont.setPointSizeF(option.font.pointSizeF() * 1.5);
        painter->save();
        painter->setFont(glyphFont);
        painter->setPen(ThemeColors::textPrimary(dark));
        painter->drawText(g.icon, Qt::AlignCenter, weatherGlyph(index.data(JenkinsItemModel::WeatherRole).toString()));
        painter->restore();
    }

    // Name line: the name, then the "FOLDER" or status badge.
    const QRect text = g.text;
    const int lineHeight = 22;
    const QRect nameLine(text.left(), text.top(), text.width(), lineHeight);
    const QFont nameFont = RowPainter::boldFont(option.font, 1.05);
    const QFont badgeFont = RowPainter::boldFont(option.font, 0.75);
    RowPainter::PillStyle badge{.height = 18, .padding = 7, .radius = 5};
    QString badgeText;
    if (isFolder) {
        badgeText = QStringLiteral("FOLDER");
        badge.text = JenkinsPalette::folderBadgeText(dark);
        badge.fill = JenkinsPalette::folderBadgeFill();
    } else {
        // The status is cut to 40 characters before it is used both as the badge text and to
        // choose the badge colours.
        badgeText = RowPainter::singleLine(index.data(JenkinsItemModel::StatusRole).toString(), 40);
        const auto colors = JenkinsPalette::statusColors(badgeText, dark);
        badge.text = colors.first;
        badge.fill = colors.second;
    }
    const int badgeWidth = RowPainter::pillWidth(QFontMetrics(badgeFont), badgeText, badge);
    const QString name = RowPainter::singleLine(index.data().toString());
    // The name takes its natural width plus 1. It is capped at the room left after the badge and a
    // 10 px gap, but the cap is never less than a third of the line. With a 300 px line and an 80
    // px badge the cap is 210; with a 250 px badge it is 100, and the badge then overruns the
    // line.
    const int nameWidth = std::min(QFontMetrics(nameFont).horizontalAdvance(name) + 1,
                                   std::max(text.width() / 3, text.width() - badgeWidth - 10));
    RowPainter::drawText(*painter, QRect(nameLine.left(), nameLine.top(), nameWidth, lineHeight),
                         Qt::AlignVCenter | Qt::AlignLeft, name, ThemeColors::textPrimary(dark), nameFont);
    painter->save();
    // The clip cuts off a badge that would run past the end of the name line.
    painter->setClipRect(nameLine);
    RowPainter::drawPill(
        *painter,
        QRect(nameLine.left() + nameWidth + 10, nameLine.center().y() - badge.height / 2, badgeWidth, badge.height),
        badgeText, badgeFont, badge);
    painter->restore();

    // Path line.
    RowPainter::drawText(*painter, QRect(text.left(), nameLine.bottom() + 4, text.width(), 16),
                         Qt::AlignVCenter | Qt::AlignLeft, index.data(JenkinsItemModel::PathRole).toString(),
                         ThemeColors::textSecondary(dark), RowPainter::monospaceFont(option.font, 0.8));

    if (isFolder) {
        paintButton(painter, option, index, OpenAction, g.open, OpenText, QStringLiteral("chevron.right"),
                    RowPainter::ButtonKind::Secondary);
        // A folder has no summary and no job buttons.
        return;
    }

    // The last success and how long it took, right-aligned, one or two lines.
    QStringList summary;
    QList<QColor> summaryColors;
    // Either value may be missing, so the summary has zero, one or two lines.
    if (const QVariant last = index.data(JenkinsItemModel::LastSuccessRole); last.isValid()) {
        summary << QStringLiteral("Success ") + RowPainter::singleLine(last.toString(), 40);
        summaryColors << JenkinsPalette::lastSuccessText(dark);
    }
    if (const QVariant took = index.data(JenkinsItemModel::DurationRole); took.isValid()) {
        summary << QStringLiteral("took ") + RowPainter::singleLine(took.toString(), 40);
        summaryColors << JenkinsPalette::durationText(dark);
    }
    QFont summaryFont = option.font;
    summaryFont.setPointSizeF(option.font.pointSizeF() * 0.85);
    const int summaryLine = QFontMetrics(summaryFont).height() + 2;
    // The lines are centred as a block: two 16 px lines start 16 px above the centre.
    int y = g.summary.center().y() - int(summary.size()) * summaryLine / 2;
    // summaryColors fills in step with summary, so the same index gives a line's colour.
    for (qsizetype i = 0; i < summary.size(); ++i, y += summaryLine)
        RowPainter::drawText(*painter, QRect(g.summary.left(), y, g.summary.width(), summaryLine),
                             Qt::AlignVCenter | Qt::AlignRight, summary.at(i), summaryColors.at(i), summaryFont);

    paintButton(painter, option, index, BuildAction, g.build, BuildText, QStringLiteral("play.fill"),
                RowPainter::ButtonKind::Secondary);
    // The console button is painted with no text or icon; its terminal icon is drawn over it
    // afterwards, inset 8 px.
    paintButton(painter, option, index, ConsoleAction, g.console, QString(), QString(),
                RowPainter::ButtonKind::Secondary);
    RowPainter::drawIcon(*painter, g.console.adjusted(8, 8, -8, -8), QStringLiteral("terminal"),
                         ThemeColors::textPrimary(dark));
    // Deploy is the only button painted in the primary style.
    paintButton(painter, option, index, DeployAction, g.deploy, DeployText, QStringLiteral("arrow.right"),
                RowPainter::ButtonKind::Primary);
}
