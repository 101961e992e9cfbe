/*
 * Checks that each pair of text and background colours the interface paints meets a WCAG contrast
 * minimum in both the light and the dark theme, and that the style sheet draws focus in the
 * measured ring colour. textIsLegible_data builds one row per pair from the theme and palette
 * functions. Translucent tints are first combined with the surface beneath through Color::over, so
 * the row holds the colour actually shown. textIsLegible then measures each row with
 * Color::contrastRatio. contrastRatio_data pins that measure to pairs with known ratios, so a
 * broken measure cannot pass every legibility row by mistake.
 */
#include "TestSupport.h"

#include "browsers/bitbucket/BitbucketPalette.h"
#include "browsers/history/HistoryPalette.h"
#include "browsers/jenkins/JenkinsPalette.h"
#include "ui/Color.h"
#include "ui/Theme.h"
#include "ui/ThemeColors.h"
#include "update/UpdateDialogPalette.h"
#include "workflow/WorkflowPalette.h"

#include <QColor>

namespace {

// The minimum for normal-size text; rows pass when the ratio equals or exceeds it, so exactly
// 4.5:1 passes.
constexpr double bodyText = 4.5;
constexpr double boldText = 3.0;       // large or bold text and button labels
constexpr double focusIndicator = 3.0; // the outline of the focused control

QColor white()
{
    return QColor(Qt::white);
}

// Takes the colour by value, so the caller's colour keeps its alpha; alpha runs from 0.0 to 1.0,
// and 0.12 gives a faint tint for Color::over to lay onto a surface.
QColor translucent(QColor color, float alpha)
{
    color.setAlphaF(alpha);
    return color;
}

} // namespace

// Every text colour the screens draw, over every background it is drawn on, in both themes:
// WCAG contrast of at least 4.5:1 for body text and 3:1 for bold text and button labels.
class ContrastTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls initTestCase once before any other slot, so the environment is ready before the
    // first palette or style sheet is read.
    void initTestCase() { prepareTestEnvironment(); }

    // Each row holds a text colour, a background and the minimum ratio; QtTest runs textIsLegible
    // once per row and reports failures by row name.
    void textIsLegible_data()
    {
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<double>("minimum");
        using namespace ThemeColors;
        for (const bool dark : {false, true}) {
            // The prefix keeps the light and dark copies of each row apart in the test output.
            const QString theme = dark ? QStringLiteral("dark ") : QStringLiteral("light ");
            // Captures theme by reference, so every row added in this pass of the loop carries
            // this theme's prefix.
            auto row = [&](const char* name, const QColor& text, const QColor& background, double minimum) {
                QTest::newRow(qPrintable(theme + QLatin1String(name))) << text << background << minimum;
            };
            const QColor console = textAreaBg(dark);
            // The error-line fill is laid over the text area colour, because that is the surface a
            // highlighted console line actually shows.
            const QColor errorLine = Color::over(WorkflowPalette::errorLineBackground(dark), console);

            row("text on page", textPrimary(dark), bg(dark), bodyText);
            row("text on card", textPrimary(dark), cardBg(dark), bodyText);
            row("text in field", textPrimary(dark), inputBg(dark), bodyText);
            row("text in text area", textPrimary(dark), console, bodyText);
            row("caption on card", textSecondary(dark), cardBg(dark), bodyText);
            row("caption on page", textSecondary(dark), bg(dark), bodyText);
            row("caption in header", textSecondary(dark), headerBg(dark), bodyText);
            row("placeholder in field", placeholderText(dark), inputBg(dark), bodyText);
            row("probe prompt", textSecondary(dark), console, bodyText);
            row("probe connection error", dangerText(dark), console, bodyText);
            row("add-preset reason", dangerText(dark), bg(dark), bodyText);

            const QList<ConsoleModel::ToneColors> tones = WorkflowPalette::consoleColors(dark);
            for (int tone = 0; tone < tones.size(); ++tone) {
                const ConsoleModel::ToneColors& colors = tones.at(tone);
                // A tone with a valid background colour is measured on the composited error-line
                // surface. A tone without one is measured on the plain text area.
                const QColor under = colors.background.isValid() ? errorLine : console;
                row(qPrintable(QStringLiteral("console tone %1").arg(tone)), colors.foreground, under, bodyText);
            }

            row("notice", textPrimary(dark), Color::over(translucent(warningText(dark), 0.12f), bg(dark)), bodyText);
            row("error notice", textPrimary(dark),
                Color::over(translucent(dangerFill(), dark ? 0.22f : 0.10f), bg(dark)), bodyText);
            // The toast background is a fixed hex value, so the light and dark passes add the same
            // pair under two names.
            row("toast", white(), Color::hex(u"#1f2937"), bodyText);

            row("dev zone (bold)", devZone(), cardBg(dark), boldText);
            row("uat zone (bold)", uatZone(), cardBg(dark), boldText);
            row("summary success (bold)", successText(dark), cardBg(dark), boldText);
            row("health disabled (bold)", textSecondary(dark), cardBg(dark), boldText);
            row("probe status ok (bold)", successText(dark), bg(dark), boldText);
            row("probe status error (bold)", dangerText(dark), bg(dark), boldText);
            row("probe latency slow (bold)", warningText(dark), bg(dark), boldText);
            row("health reason", dangerText(dark), cardBg(dark), bodyText);
            row("vault status line", successText(dark), cardBg(dark), bodyText);
            row("test result", successText(dark), cardBg(dark), bodyText);
            row("save notice failed (bold)", dangerText(dark), bg(dark), boldText);
            row("badge (bold)", successText(dark),
                Color::over(translucent(successText(dark), dark ? 0.14f : 0.08f), cardBg(dark)), boldText);
            // White labels on the filled buttons use fills that take no theme argument, so both
            // passes measure the same pairs.
            row("primary button", white(), accentFill(), boldText);
            row("dev execute button", white(), devZone(), boldText);
            row("uat execute button", white(), uatZone(), boldText);
            row("selected chip", white(), selection(), boldText);
            row("errors filter", dangerText(dark), cardBg(dark), boldText);
            row("errors filter selected", white(), dangerFill(), boldText);
            row("tab button", textSecondary(dark), headerBg(dark), boldText);
            row("tab button hovered", textSecondary(dark), inputBg(dark), boldText);
            // The focus outline against every surface a focused control sits on (3:1 for a
            // non-text indicator), and in a field against the field's own fill.
            row("focus ring on page", focusRing(dark), bg(dark), focusIndicator);
            row("focus ring on card", focusRing(dark), cardBg(dark), focusIndicator);
            row("focus ring in header", focusRing(dark), headerBg(dark), focusIndicator);
            row("focus ring on toolbar", focusRing(dark), toolbarBg(dark), focusIndicator);
            row("focus ring on field", focusRing(dark), inputBg(dark), focusIndicator);
            row("focus ring on hovered button", focusRing(dark), inputBg(dark), focusIndicator);
            row("focus ring on selected tab", focusRing(dark),
                Color::over(translucent(accent(), dark ? 0.18f : 0.12f), headerBg(dark)), focusIndicator);
            // Painted browser rows: sidebar entries, repository cards, inspector rows.
            const QColor selectedRow = selectionFill();
            // The selected row's count sits on a further 18% white wash over the selection fill,
            // so it is checked against that lighter colour rather than the bare fill.
            const QColor onSelected = Color::over(translucent(white(), 0.18f), selectedRow);
            row("sidebar selected title", white(), selectedRow, bodyText);
            row("sidebar selected count (bold)", white(), onSelected, boldText);
            row("sidebar count (bold)", textPrimary(dark), inputBg(dark), boldText);
            row("sidebar badge (bold)", selection(), inputBg(dark), boldText);
            row("sidebar subtitle", textSecondary(dark), cardBg(dark), bodyText);
            row("project badge", textSecondary(dark), cardBg(dark), bodyText);
            row("starred tag (bold)", BitbucketPalette::starredTagText(dark),
                Color::over(BitbucketPalette::starredTagFill(), cardBg(dark)), boldText);
            row("branch chip", BitbucketPalette::branchText(dark),
                Color::over(BitbucketPalette::branchChipFill(), cardBg(dark)), bodyText);
            row("inspector row caption", textSecondary(dark), cardBg(dark), bodyText);
            row("failure title (bold)", dangerText(dark), bg(dark), boldText);
            // Jenkins rows, the build dialog's banner and the console.
            for (const char* status : {"SUCCESS", "FAILED", "IN_PROGRESS", "IDLE"}) {
                // statusColors returns a pair: first is the badge text and second is its fill, and
                // the fill is laid over the card before measuring.
                const auto colors = JenkinsPalette::statusColors(QString::fromLatin1(status), dark);
                row(qPrintable(QStringLiteral("status badge %1 (bold)").arg(QString::fromLatin1(status))), colors.first,
                    Color::over(colors.second, cardBg(dark)), boldText);
            }
            row("folder badge (bold)", JenkinsPalette::folderBadgeText(dark),
                Color::over(JenkinsPalette::folderBadgeFill(), cardBg(dark)), boldText);
            row("last success", JenkinsPalette::lastSuccessText(dark), cardBg(dark), bodyText);
            row("duration", JenkinsPalette::durationText(dark), cardBg(dark), bodyText);
            for (const bool success : {true, false})
                row(success ? "queued banner" : "refused banner", JenkinsPalette::bannerText(success, dark),
                    Color::over(JenkinsPalette::bannerFill(success), bg(dark)), bodyText);
            // The build console colours take no theme argument, so this row is the same in both
            // passes.
            row("build console", JenkinsPalette::consoleText(), JenkinsPalette::consoleBackground(), bodyText);
            row("breadcrumb", textSecondary(dark), toolbarBg(dark), bodyText);
            row("selected tab", textPrimary(dark),
                Color::over(translucent(accent(), dark ? 0.18f : 0.12f), headerBg(dark)), boldText);

            // History: badges, refs and event types on their cards, the log, the markers.
            for (const QString& env : {QStringLiteral("DEV"), QStringLiteral("UAT"), QStringLiteral("STAGING")})
                row(qPrintable(QStringLiteral("history %1 badge (bold)").arg(env)),
                    HistoryPalette::environmentText(env, dark),
                    Color::over(HistoryPalette::environmentFill(env), cardBg(dark)), boldText);
            row("history ref and event type", HistoryPalette::blueText(dark), cardBg(dark), bodyText);
            row("history jira badge (bold)", HistoryPalette::blueText(dark),
                Color::over(HistoryPalette::blueFill(), cardBg(dark)), boldText);
            row("history source badge (bold)", textSecondary(dark), inputBg(dark), boldText);
            // The history log's text and ground take no theme argument either.
            row("history log", HistoryPalette::logText(), HistoryPalette::logGround(), bodyText);
            row("history failed attempt (bold)", HistoryPalette::attemptText(QStringLiteral("FAILED"), dark),
                cardBg(dark), boldText);
            row("history stopped attempt (bold)", HistoryPalette::attemptText(QStringLiteral("ABORTED"), dark),
                cardBg(dark), boldText);
            row("history failed badge (bold)", dangerText(dark),
                Color::over(translucent(dangerText(dark), dark ? 0.16f : 0.08f), toolbarBg(dark)), boldText);
            row("history matrix header (bold)", textSecondary(dark), toolbarBg(dark), boldText);
            row("update button offering (bold)", warningText(dark), headerBg(dark), boldText);
            row("update status offering", warningText(dark), cardBg(dark), bodyText);
            row("update status failed", dangerText(dark), cardBg(dark), bodyText);
            row("update badge (bold)", warningText(dark),
                Color::over(translucent(warningText(dark), dark ? 0.14f : 0.08f), cardBg(dark)), boldText);
        }

        // The update dialog keeps its own dark palette whatever the theme.
        using namespace UpdateDialogPalette;
        // Outside the theme loop, so these rows carry an "update dialog " prefix instead of a
        // theme name and are added once.
        auto row = [](const char* name, const QColor& text, const QColor& background, double minimum) {
            QTest::newRow(qPrintable(QStringLiteral("update dialog ") + QLatin1String(name)))
                << text << background << minimum;
        };
        // Each of the two surfaces gets the same five text rows, so every dialog text colour is
        // checked on both the dialog background and a tile.
        for (const auto& [surface, under] : {std::pair{"dialog", background()}, std::pair{"tile", tile()}}) {
            const QString where = QStringLiteral(" on ") + QLatin1String(surface);
            row(qPrintable(QStringLiteral("text") + where), text(), under, bodyText);
            row(qPrintable(QStringLiteral("caption") + where), secondaryText(), under, bodyText);
            row(qPrintable(QStringLiteral("version and title") + where), sky(), under, bodyText);
            row(qPrintable(QStringLiteral("installed version") + where), emerald(), under, bodyText);
            row(qPrintable(QStringLiteral("failed installation") + where), red(), under, bodyText);
        }
        row("offered version badge (bold)", sky(), Color::over(translucent(sky(), 0.14f), background()), boldText);
        row("installed version badge (bold)", emerald(), Color::over(translucent(emerald(), 0.14f), background()),
            boldText);
        row("install button", white(), ThemeColors::accentFill(), boldText);
        // The dark variant of the chip border is passed explicitly, matching the dialog's fixed
        // dark palette.
        row("disabled install button", secondaryText(), ThemeColors::chipBorder(true), boldText);
    }

    void textIsLegible()
    {
        QFETCH(QColor, text);
        QFETCH(QColor, background);
        QFETCH(double, minimum);
        // WCAG ratio: (lighter luminance + 0.05) / (darker luminance + 0.05), giving 1.0 for
        // identical colours and 21.0 for black on white.
        const double ratio = Color::contrastRatio(text, background);
        // On failure the message shows the text colour with its alpha (#AARRGGBB), the background
        // as #rrggbb, and the ratio to two decimals, for example "#ff9ca3af on #ffffff: 2.54:1".
        QVERIFY2(ratio >= minimum, qPrintable(QStringLiteral("%1 on %2: %3:1")
                                                  .arg(text.name(QColor::HexArgb), background.name())
                                                  .arg(ratio, 0, 'f', 2)));
    }

    // The style sheet draws the focus of fields and of every kind of button in the ring colour
    // measured above, so the focused control shows in both themes.
    void focusIsDrawnInTheRingColour()
    {
        for (const bool dark : {false, true}) {
            // The sheet is built per theme, and the ring colour is read from the same ThemeColors
            // function the legibility rows use, so both tests agree on one colour.
            const QString sheet = Theme::styleSheet(dark);
            const QString ring = ThemeColors::focusRing(dark).name();
            // An exact substring match: QColor::name() gives lowercase #rrggbb, so the sheet must
            // spell the colour the same way and with single spaces.
            QVERIFY(sheet.contains(QStringLiteral("QLineEdit:focus { border-color: ") + ring));
            for (const char* kind : {"secondary", "primary", "chip", "tabButton", "headerButton", "paletteRow"}) {
                const QString selector =
                    QStringLiteral("QPushButton[") + QLatin1String(kind) + QStringLiteral("=\"true\"]:focus");
                // Each button kind must have its own focus selector; the kind name is the failure
                // message, so a missing one names itself.
                const qsizetype at = sheet.indexOf(selector);
                QVERIFY2(at >= 0, kind);
                // The search is limited to the text from the selector up to the next closing
                // brace, so a matching border in a later rule cannot satisfy this kind.
                const qsizetype ruleEnd = sheet.indexOf(QLatin1Char('}'), at);
                QVERIFY2(sheet.mid(at, ruleEnd - at).contains(QStringLiteral("border: 2px solid ") + ring), kind);
            }
        }
    }

    // The measure itself, on pairs with known ratios.
    void contrastRatio_data()
    {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<double>("ratio");
        // Black has luminance 0 and white 1, so (1 + 0.05) / (0 + 0.05) = 21.
        QTest::newRow("black on white") << QColor(Qt::black) << white() << 21.0;
        QTest::newRow("same colour") << Color::hex(u"#3b82f6") << Color::hex(u"#3b82f6") << 1.0;
        // Expected values are rounded to two decimals, and contrastRatio allows a difference below
        // 0.01.
        QTest::newRow("red on blue") << Color::hex(u"#ef4444") << Color::hex(u"#3b82f6") << 1.02;
        QTest::newRow("emerald on white") << Color::hex(u"#10b981") << white() << 2.54;
        // A ratio of 4.0 holds only if the alpha is blended with the other colour first. About 50%
        // black over white gives a grey near #7f7f7f, with luminance near 0.21, so (1.05) / (0.26)
        // ≈ 4.0.
        QTest::newRow("half black on white") << Color::hex(u"#80000000") << white() << 4.0;
    }

    void contrastRatio()
    {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(double, ratio);
        // The failure message prints the full-precision ratio, so a near miss shows how far off it
        // is.
        QVERIFY2(qAbs(Color::contrastRatio(a, b) - ratio) < 0.01,
                 qPrintable(QString::number(Color::contrastRatio(a, b))));
    }
};

// Generates main(), which runs the private slots in declaration order. The moc include is needed
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(ContrastTest)
#include "tst_contrast.moc"
