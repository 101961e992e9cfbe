/*
 * Paints one cell of the environment table from the EnvironmentMatrixModel that owns the index,
 * not from the model's display text. Column 0 gets the project name in a bold font. Any other
 * column is either a dash, when nothing was deployed there, or a card with up to three 20-pixel
 * lines: the last success (status dot, ref, short commit), its build number, age and operator, and
 * a marker when a newer attempt exists. Every position stored in a cell is turned into a record
 * through the model's record(), and ages are counted against the model's now().
 */
#include "browsers/history/EnvironmentCellDelegate.h"

#include "browsers/history/EnvironmentMatrixModel.h"
#include "browsers/history/HistoryPalette.h"
#include "model/CommitHash.h"
#include "ui/RowPainter.h"
#include "ui/Theme.h"
#include "ui/ThemeColors.h"

#include <QPainter>

QSize EnvironmentCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // Height is fixed so every row is the same size; width falls back to 240 when the option has
    // no width yet. With RowHeight 92 the card is 80 high after the 6-pixel gap, and 62 high
    // inside after 9 pixels top and bottom, which fits the three 20-pixel lines (60).
    return {option.rect.width() > 0 ? option.rect.width() : 240, RowHeight};
}

void EnvironmentCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    const bool dark = Theme::isDark();
    const auto* model = qobject_cast<const EnvironmentMatrixModel*>(index.model());
    // qobject_cast yields null for any other model, including a proxy placed over this one, so
    // such a view paints nothing in its cells.
    if (!model)
        return;
    // The 6-pixel inset on every side leaves a 12-pixel gap between neighbouring cards.
    const QRect area = option.rect.adjusted(6, 6, -6, -6);
    if (index.column() == 0) {
        RowPainter::drawText(*painter, area.adjusted(8, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                             model->projectAt(index.row()), ThemeColors::textPrimary(dark),
                             RowPainter::boldFont(option.font, 1.05));
        return;
    }
    const std::optional<EnvironmentMatrix::Cell> cell = model->cellAt(index);
    QFont small = option.font;
    small.setPointSizeF(option.font.pointSizeF() * 0.85);
    // A missing or empty cell draws a dash and no card, so only cells with a deployment look
    // clickable; the model gives "Never deployed here" as the tool tip for the same case.
    if (!cell || cell->isEmpty()) {
        RowPainter::drawText(*painter, area, Qt::AlignCenter, QStringLiteral("—"), ThemeColors::textSecondary(dark),
                             option.font);
        return;
    }

    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    // Hover is shown only through the border, in the selection colour and 1.5 wide instead of 1.0;
    // the corner radius is 10.
    RowPainter::drawCard(*painter, area, ThemeColors::cardBg(dark),
                         hovered ? ThemeColors::selection() : ThemeColors::cardBorder(dark), hovered ? 1.5 : 1.0, 10.0);
    const QRect inner = area.adjusted(12, 9, -12, -9);
    const int lineHeight = 20;
    QRect line(inner.left(), inner.top(), inner.width(), lineHeight);

    // record() returns null for a negative or out-of-range position, so a cell with no successful
    // deployment takes the else branch and shows noSuccessText on the first line.
    if (const DeploymentRecord* success = model->record(cell->lastSuccess)) {
        // The 8-by-8 dot is centred on the line: its top is the line's centre minus 4.
        const QRect dot(line.left(), line.center().y() - 4, 8, 8);
        // Saving and restoring keeps the antialiasing hint, empty pen and status brush from
        // leaking into the text drawn next.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(HistoryPalette::statusDot(success->status));
        painter->drawEllipse(dot);
        painter->restore();
        const QFont refFont = RowPainter::monospaceFont(option.font, 0.9, true);
        // The ref by its name and the commit it built beside it; a ref that was the commit shows
        // the short commit alone.
        const QString commitHash = success->commitHash.value_or(QString());
        const QString named = CommitHash::refText(success->gitRef, commitHash);
        // The short commit is drawn beside the ref only when the hash is a commit hash and
        // refText's result differs from its first seven characters; when they are equal the ref
        // already is the commit, and it is shown once. The ref is made a single line of at most 80
        // characters.
        const bool besideRef = CommitHash::isCommitHash(commitHash) && named != commitHash.left(7);
        const QString ref = RowPainter::singleLine(besideRef ? success->gitRef : named, 80);
        const QString commit = besideRef ? commitHash.left(7) : QString();
        const int refLeft = dot.right() + 8;
        // The commit's slot is its text width plus 10, or 0 when there is no commit, so the ref
        // may then take the whole line.
        const int commitWidth = commit.isEmpty() ? 0 : QFontMetrics(small).horizontalAdvance(commit) + 10;
        // The ref is capped so the commit still fits on the line. With the option's rect at x 0,
        // the inner area starts at 18, the dot spans 18 to 25 and the ref starts at 33.
        const int refWidth =
            std::min(QFontMetrics(refFont).horizontalAdvance(ref) + 1, line.right() - refLeft - commitWidth);
        RowPainter::drawText(*painter, QRect(refLeft, line.top(), refWidth, lineHeight),
                             Qt::AlignVCenter | Qt::AlignLeft, ref, HistoryPalette::blueText(dark), refFont);
        if (!commit.isEmpty())
            RowPainter::drawText(*painter, QRect(refLeft + refWidth + 8, line.top(), commitWidth, lineHeight),
                                 Qt::AlignVCenter | Qt::AlignLeft, commit, ThemeColors::textSecondary(dark),
                                 RowPainter::monospaceFont(option.font, 0.85));
        line.translate(0, lineHeight);
        // The second line joins its parts with " • ": "#<build>" comes first only when a build
        // number exists, then the age counted to the model's time, then the operator.
        QStringList details;
        if (success->jenkinsBuildNumber)
            details.append(QLatin1Char('#') + QString::number(*success->jenkinsBuildNumber));
        details.append(EnvironmentMatrix::ageText(success->createdAt, model->now()));
        details.append(success->triggeredBy);
        RowPainter::drawText(*painter, line, Qt::AlignVCenter | Qt::AlignLeft, details.join(QStringLiteral(" • ")),
                             ThemeColors::textSecondary(dark), small);
    } else {
        RowPainter::drawText(*painter, line, Qt::AlignVCenter | Qt::AlignLeft, EnvironmentMatrix::noSuccessText(),
                             ThemeColors::textSecondary(dark), small);
    }
    // This step runs after both branches, so the marker always lands on the third line.
    line.translate(0, lineHeight);

    if (cell->hasNewerAttempt()) {
        // If the newer attempt's record cannot be found, the third line stays blank.
        if (const DeploymentRecord* attempt = model->record(cell->latest)) {
            const QColor tone = HistoryPalette::attemptText(attempt->status, dark);
            RowPainter::drawIcon(*painter, QRect(line.left(), line.center().y() - 6, 12, 12),
                                 QStringLiteral("exclamationmark.triangle.fill"), tone);
            const QString text = EnvironmentMatrix::newerAttemptText(*attempt, model->now());
            // The text starts 18 pixels in: the 12-pixel icon and a 6-pixel gap.
            RowPainter::drawText(*painter, line.adjusted(18, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text, tone,
                                 RowPainter::boldFont(small));
        }
    }
}
