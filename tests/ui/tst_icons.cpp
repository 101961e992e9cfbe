/*
 * Checks the Icons renderer. Every mapped symbol draws a square pixmap of the requested size,
 * painted only in the requested colour and unlike the fallback drawing; unknown names give exactly
 * that fallback. Device pixel ratio, the disabled and checked states, and the theme in force at
 * paint time are also checked. Two helpers do the pixel work: coverage counts non-transparent
 * pixels and flags any fully opaque one off the requested colour, and pixelsIn counts exact colour
 * matches in a widget grab. The themed test changes the shared SettingsStore theme mode and
 * restores it at the end.
 */
#include "TestSupport.h"
#include "WarningGuard.h"

#include "model/NavTab.h"
#include "model/ThemeMode.h"
#include "store/SettingsStore.h"
#include "ui/IconLabel.h"
#include "ui/Icons.h"
#include "ui/ThemeColors.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTest>

namespace {

// Result of coverage(): opaque counts every pixel with any alpha; allInColor turns false on any
// fully opaque pixel of another colour.
struct Coverage
{
    int opaque = 0;
    bool allInColor = true;
};

// Counts the drawn pixels and checks that every one carries the requested hue.
Coverage coverage(const QPixmap& pixmap, const QColor& color)
{
    Coverage result;
    // Converted to one fixed format with alpha, so every pixmap is read the same way.
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Fully transparent pixels are background and are neither counted nor colour-checked.
            if (pixel.alpha() == 0)
                continue;
            ++result.opaque;
            // Anti-aliased edges are premultiplied; compare the fully covered pixels exactly.
            if (pixel.alpha() == 255 && pixel.rgb() != color.rgb())
                result.allInColor = false;
        }
    }
    return result;
}

// Pixels of exactly `color` in a grab of a widget (its background is opaque).
int pixelsIn(const QImage& image, const QColor& color)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y).rgb() == color.rgb() ? 1 : 0;
    return count;
}

} // namespace

class IconsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareTestEnvironment(); }
    void init() { failOnUnexpectedWarnings(); }

    // One data row per mapped symbol, named after it. An empty map fails here instead of passing
    // with no rows.
    void everyMappedSymbolRenders_data()
    {
        QTest::addColumn<QString>("symbol");
        const QStringList names = Icons::symbolNames();
        QVERIFY(!names.isEmpty());
        for (const QString& name : names)
            QTest::newRow(qPrintable(name)) << name;
    }

    void everyMappedSymbolRenders()
    {
        QFETCH(QString, symbol);
        const QColor color(0x10, 0xb9, 0x81);
        const QPixmap pixmap = Icons::pixmap(symbol, color, 24);
        QCOMPARE(pixmap.size(), QSize(24, 24));
        const Coverage drawn = coverage(pixmap, color);
        // More than 12 of the 24 x 24 = 576 pixels must be drawn, which rules out a blank or
        // near-blank drawing.
        QVERIFY2(drawn.opaque > 12, qPrintable(QStringLiteral("only %1 pixels drawn").arg(drawn.opaque)));
        QVERIFY(drawn.allInColor);
        // A real drawing, not the fallback question mark.
        if (symbol != Icons::fallbackSymbol())
            QVERIFY(pixmap.toImage() != Icons::pixmap(Icons::fallbackSymbol(), color, 24).toImage());
    }

    // Every symbol the records name must have a drawing of its own.
    void recordSymbolsAreMapped()
    {
        // Each tab's and each theme mode's icon name must be mapped; otherwise it would render as
        // the fallback drawing.
        for (NavTab tab : NavTabs::allCases())
            QVERIFY2(Icons::hasSymbol(NavTabs::iconName(tab)), qPrintable(NavTabs::iconName(tab)));
        for (ThemeMode mode : ThemeModes::allCases())
            QVERIFY2(Icons::hasSymbol(ThemeModes::icon(mode)), qPrintable(ThemeModes::icon(mode)));
    }

    void unknownSymbolFallsBack()
    {
        const QColor grey(0x64, 0x74, 0x8b);
        const QString unknown = QStringLiteral("no.such.symbol");
        QVERIFY(!Icons::hasSymbol(unknown));
        const QPixmap pixmap = Icons::pixmap(unknown, grey, 32);
        QCOMPARE(pixmap.size(), QSize(32, 32));
        QVERIFY(coverage(pixmap, grey).opaque > 20);
        // An unknown name draws exactly the fallback image, pixel for pixel.
        QCOMPARE(pixmap.toImage(), Icons::pixmap(Icons::fallbackSymbol(), grey, 32).toImage());

        // An empty name still yields a non-null icon that paints something at 16 px.
        const QIcon icon = Icons::icon(QString(), grey);
        QVERIFY(!icon.isNull());
        QVERIFY(coverage(icon.pixmap(16, 16), grey).opaque > 0);
        // A size of zero gives a null pixmap, not an empty drawing.
        QVERIFY(Icons::pixmap(unknown, grey, 0).isNull());
    }

    void colourAndScaleFollowTheRequest()
    {
        const QString symbol = QStringLiteral("bolt.fill");
        const QColor white(Qt::white);
        const QColor dark(0x0f, 0x17, 0x2a);
        QVERIFY(coverage(Icons::pixmap(symbol, white, 20), white).allInColor);
        QVERIFY(coverage(Icons::pixmap(symbol, dark, 20), dark).allInColor);
        // The cache keys on the colour: a second colour must not come back as the first.
        QVERIFY(Icons::pixmap(symbol, white, 20).toImage() != Icons::pixmap(symbol, dark, 20).toImage());

        // Ratio 2.0 with a 20 px request gives a 40 x 40 pixmap tagged with ratio 2, which paints
        // 20 logical pixels wide.
        const QPixmap sharp = Icons::pixmap(symbol, white, 20, 2.0);
        QCOMPARE(sharp.size(), QSize(40, 40));
        QCOMPARE(sharp.devicePixelRatio(), 2.0);
        // An icon asked for at a pixel ratio is drawn at that ratio, not at its square.
        for (const QIcon& icon : {Icons::icon(symbol, white), Icons::icon(symbol, IconRole::OnAccent)}) {
            // Both the fixed-colour icon and the role-based icon are checked: 20 x 20 at ratio 2.0
            // must give 40 x 40, not 80 x 80.
            const QPixmap scaled = icon.pixmap(QSize(20, 20), 2.0);
            QCOMPARE(scaled.size(), QSize(40, 40));
            QCOMPARE(scaled.devicePixelRatio(), 2.0);
        }
    }

    void filledAndOutlineStarDiffer()
    {
        const QColor yellow(0xea, 0xb3, 0x08);
        const int filled = coverage(Icons::pixmap(QStringLiteral("star.fill"), yellow, 24), yellow).opaque;
        const int outline = coverage(Icons::pixmap(QStringLiteral("star"), yellow, 24), yellow).opaque;
        // The filled star must cover at least 41 more pixels than the outline; the message prints
        // both counts.
        QVERIFY2(filled > outline + 40, qPrintable(QStringLiteral("%1 vs %2").arg(filled).arg(outline)));
    }

    // A themed icon made once paints in the theme that holds when it is painted: its role's
    // colour, the checked role while checked; a label showing one repaints in the new colour.
    void themedIconTakesTheThemeWhenPainted()
    {
        SettingsStore& settings = SettingsStore::shared();
        const ThemeMode before = settings.themeMode();
        const QString symbol = QStringLiteral("checklist");
        const QIcon icon = Icons::icon(symbol, IconRole::SecondaryText, IconRole::Accent);
        IconLabel label(symbol, IconRole::Success, 32);
        // Light, then dark, then light again, which shows the icon following the theme back and
        // not just changing once.
        for (const bool dark : {false, true, false}) {
            settings.setThemeMode(dark ? ThemeMode::Dark : ThemeMode::Light);
            // The icon and label were made before the mode changed, so their colour can only come
            // from the theme read when they paint.
            const Coverage off = coverage(icon.pixmap(24, 24), ThemeColors::textSecondary(dark));
            QVERIFY(off.opaque > 12);
            QVERIFY(off.allInColor);
            const Coverage on = coverage(icon.pixmap(QSize(24, 24), QIcon::Normal, QIcon::On), ThemeColors::accent());
            QVERIFY(on.opaque > 12);
            QVERIFY(on.allInColor);
            const QImage painted = label.grab().toImage();
            QVERIFY(pixelsIn(painted, ThemeColors::successText(dark)) > 12);
            // No pixel may keep the other theme's success colour, so the label cannot be showing
            // an old image.
            QCOMPARE(pixelsIn(painted, ThemeColors::successText(!dark)), 0);
        }
        // Restores the shared setting so later tests see the mode they started with.
        settings.setThemeMode(before);
    }

    void disabledIconIsFainter()
    {
        const QColor blue(0x3b, 0x82, 0xf6);
        const QIcon icon = Icons::icon(QStringLiteral("checklist"), blue);
        const QImage normal = icon.pixmap(QSize(24, 24), QIcon::Normal).toImage();
        const QImage disabled = icon.pixmap(QSize(24, 24), QIcon::Disabled).toImage();
        int maxNormal = 0;
        int maxDisabled = 0;
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 24; ++x) {
                maxNormal = std::max(maxNormal, qAlpha(normal.pixel(x, y)));
                maxDisabled = std::max(maxDisabled, qAlpha(disabled.pixel(x, y)));
            }
        }
        // The normal icon reaches full opacity. The disabled one is still drawn, but its strongest
        // pixel stays below 160 of 255, about 63 %.
        QCOMPARE(maxNormal, 255);
        QVERIFY(maxDisabled > 0);
        QVERIFY(maxDisabled < 160);
    }
};

QTEST_MAIN(IconsTest)
#include "tst_icons.moc"
