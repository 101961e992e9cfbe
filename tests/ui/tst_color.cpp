/*
 * Checks that Color::hex turns well-formed, malformed and edge-case hex text into a valid sRGB
 * colour with the expected channels. It also checks that each ThemeColors role gives its fixed
 * dark and light value at full opacity. Data functions build one row per case; the matching test
 * functions fetch each row and compare it.
 */
#include "TestSupport.h"
#include "WarningGuard.h"

#include "ui/Color.h"
#include "ui/ThemeColors.h"

#include <QColor>
#include <QTest>

class ColorTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareTestEnvironment(); }
    void init() { failOnUnexpectedWarnings(); }

    void hexForms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("red");
        QTest::addColumn<int>("green");
        QTest::addColumn<int>("blue");
        QTest::addColumn<int>("alpha");

        // Two digits per channel: 0x0b is 11, 0x0f is 15 and 0x19 is 25.
        QTest::newRow("six digits with sign") << QStringLiteral("#0b0f19") << 11 << 15 << 25 << 255;
        // Each digit is doubled, so a becomes 0xaa (170).
        QTest::newRow("three digits expand") << QStringLiteral("#abc") << 0xaa << 0xbb << 0xcc << 255;
        QTest::newRow("long form of the same") << QStringLiteral("#aabbcc") << 0xaa << 0xbb << 0xcc << 255;
        QTest::newRow("three digits without sign") << QStringLiteral("fff") << 255 << 255 << 255 << 255;
        // Eight digits read as AARRGGBB: 0x80 gives alpha 128 and ff0000 gives pure red.
        QTest::newRow("alpha comes first") << QStringLiteral("80ff0000") << 255 << 0 << 0 << 128;
        QTest::newRow("uppercase digits") << QStringLiteral("#10B981") << 0x10 << 0xb9 << 0x81 << 255;
        // Spaces, the leading # and the trailing ; are trimmed before the length is judged, which
        // leaves six digits.
        QTest::newRow("surrounding spaces and signs") << QStringLiteral("  #10b981; ") << 0x10 << 0xb9 << 0x81 << 255;
        // Lengths other than three, six or eight, and text with no hex digits at all, give opaque
        // black rather than an invalid colour.
        QTest::newRow("five characters") << QStringLiteral("#12345") << 0 << 0 << 0 << 255;
        QTest::newRow("empty") << QString() << 0 << 0 << 0 << 255;
        QTest::newRow("only signs") << QStringLiteral("#  ") << 0 << 0 << 0 << 255;
        QTest::newRow("six without hex digits") << QStringLiteral("zzzzzz") << 0 << 0 << 0 << 255;
        // The value stops at the first non-hex character: 0x12 lands in blue.
        QTest::newRow("third not a hex digit") << QStringLiteral("12g456") << 0 << 0 << 0x12 << 255;
        // Length counts the whole trimmed text, inner characters included.
        QTest::newRow("trailing sign trimmed") << QStringLiteral("#fff#") << 255 << 255 << 255 << 255;
        // Only "a" is read, giving 0xa; as a three-digit value that is the blue digit, doubled to
        // 0xaa.
        QTest::newRow("three with inner stop") << QStringLiteral("a-f") << 0 << 0 << 0xaa << 255;
        // Twenty digits match no accepted length, so the result is black.
        QTest::newRow("long text is black") << QStringLiteral("#ffffffffffffffffffff") << 0 << 0 << 0 << 255;
    }

    void hexForms()
    {
        QFETCH(QString, text);
        QFETCH(int, red);
        QFETCH(int, green);
        QFETCH(int, blue);
        QFETCH(int, alpha);

        const QColor color = Color::hex(text);
        // Malformed input must still yield a valid colour, so this check holds for every row.
        QVERIFY(color.isValid());
        QCOMPARE(color, color.toRgb()); // an sRGB colour, not another model
        QCOMPARE(color.red(), red);
        QCOMPARE(color.green(), green);
        QCOMPARE(color.blue(), blue);
        QCOMPARE(color.alpha(), alpha);
    }

    void themeRoles_data()
    {
        QTest::addColumn<QColor>("dark");
        QTest::addColumn<QColor>("light");
        QTest::addColumn<QString>("darkHex");
        QTest::addColumn<QString>("lightHex");

        // Each row pairs the dark-theme value (argument true) with the light-theme one (false).
        QTest::newRow("bg") << ThemeColors::bg(true) << ThemeColors::bg(false) << QStringLiteral("#0b0f19")
                            << QStringLiteral("#f8fafc");
        QTest::newRow("cardBg") << ThemeColors::cardBg(true) << ThemeColors::cardBg(false) << QStringLiteral("#151c2c")
                                << QStringLiteral("#ffffff");
        QTest::newRow("cardBorder") << ThemeColors::cardBorder(true) << ThemeColors::cardBorder(false)
                                    << QStringLiteral("#232f46") << QStringLiteral("#e2e8f0");
        QTest::newRow("headerBg") << ThemeColors::headerBg(true) << ThemeColors::headerBg(false)
                                  << QStringLiteral("#0e1422") << QStringLiteral("#ffffff");
        QTest::newRow("textPrimary") << ThemeColors::textPrimary(true) << ThemeColors::textPrimary(false)
                                     << QStringLiteral("#ffffff") << QStringLiteral("#0f172a");
        QTest::newRow("textSecondary") << ThemeColors::textSecondary(true) << ThemeColors::textSecondary(false)
                                       << QStringLiteral("#94a3b8") << QStringLiteral("#64748b");
        QTest::newRow("inputBg") << ThemeColors::inputBg(true) << ThemeColors::inputBg(false)
                                 << QStringLiteral("#1e293b") << QStringLiteral("#f1f5f9");
        QTest::newRow("chipBorder") << ThemeColors::chipBorder(true) << ThemeColors::chipBorder(false)
                                    << QStringLiteral("#334155") << QStringLiteral("#e2e8f0");
        QTest::newRow("secondaryButtonBorder")
            << ThemeColors::secondaryButtonBorder(true) << ThemeColors::secondaryButtonBorder(false)
            << QStringLiteral("#334155") << QStringLiteral("#cbd5e1");
        QTest::newRow("textAreaBg") << ThemeColors::textAreaBg(true) << ThemeColors::textAreaBg(false)
                                    << QStringLiteral("#090d16") << QStringLiteral("#f8fafc");
        // accent takes no theme argument, so the same colour fills both columns.
        QTest::newRow("accent is theme-independent")
            << ThemeColors::accent() << ThemeColors::accent() << QStringLiteral("#10b981") << QStringLiteral("#10b981");
    }

    void themeRoles()
    {
        QFETCH(QColor, dark);
        QFETCH(QColor, light);
        QFETCH(QString, darkHex);
        QFETCH(QString, lightHex);
        // QColor::name() gives lowercase #rrggbb without alpha, so the alpha checks below are
        // needed to catch a translucent role.
        QCOMPARE(dark.name(), darkHex);
        QCOMPARE(light.name(), lightHex);
        QCOMPARE(dark.alpha(), 255);
        QCOMPARE(light.alpha(), 255);
    }
};

// A GUI-less main is enough because these tests create colours only, no widgets.
QTEST_GUILESS_MAIN(ColorTest)
#include "tst_color.moc"
