/*
 * Converts hexadecimal colour text to a QColor and computes the WCAG figures the theme needs to
 * check text against its backgrounds: relativeLuminance feeds contrastRatio, which first flattens
 * a translucent text colour with over().
 */
#include "ui/Color.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Color {

namespace {

int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

QStringView trimmedToAlphanumerics(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Only ends are trimmed; a character inside the text stays and ends the digit run in hex().
    while (begin < end && !text.at(begin).isLetterOrNumber())
        ++begin;
    while (end > begin && !text.at(end - 1).isLetterOrNumber())
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

QColor hex(QStringView text)
{
    const QStringView trimmed = trimmedToAlphanumerics(text);

    // Only the leading run of hex digits counts; unsigned arithmetic wraps instead of overflowing.
    std::uint64_t value = 0;
    for (QChar c : trimmed) {
        const int digit = hexDigitValue(c);
        if (digit < 0)
            break;
        // Each digit shifts the value one nibble left: "fa0" builds 0xf, 0xfa, then 0xfa0.
        value = (value << 4) | static_cast<std::uint64_t>(digit);
    }

    std::uint64_t a = 255;
    std::uint64_t r = 0;
    std::uint64_t g = 0;
    std::uint64_t b = 0;
    // The form is chosen by the trimmed length, not by how many digits were read.
    switch (trimmed.size()) {
    case 8:
        a = (value >> 24) & 0xff;
        r = (value >> 16) & 0xff;
        g = (value >> 8) & 0xff;
        b = value & 0xff;
        break;
    case 6:
        r = (value >> 16) & 0xff;
        g = (value >> 8) & 0xff;
        b = value & 0xff;
        break;
    case 3:
        // Multiplying by 17 repeats the nibble, so "fa0" gives red 255, green 170, blue 0.
        r = ((value >> 8) & 0xf) * 17;
        g = ((value >> 4) & 0xf) * 17;
        b = (value & 0xf) * 17;
        break;
    default: break;
    }
    return QColor::fromRgb(static_cast<int>(r), static_cast<int>(g), static_cast<int>(b), static_cast<int>(a));
}

QColor over(const QColor& color, const QColor& background)
{
    const double a = color.alphaF();
    auto mix = [a](int top, int bottom) {
        // Half-transparent white over black mixes 255 times 0.5, which is 127.5 and rounds to 128.
        return static_cast<int>(std::lround(top * a + bottom * (1.0 - a)));
    };
    return QColor::fromRgb(mix(color.red(), background.red()), mix(color.green(), background.green()),
                           mix(color.blue(), background.blue()));
}

double relativeLuminance(const QColor& color)
{
    auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.red()) + 0.7152 * linear(color.green()) + 0.0722 * linear(color.blue());
}

double contrastRatio(const QColor& text, const QColor& background)
{
    const double a = relativeLuminance(over(text, background));
    const double b = relativeLuminance(background);
    // Brighter luminance goes on top, so the order of the arguments doesn't matter; white on black
    // gives (1 + 0.05) / (0 + 0.05) = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

} // namespace Color
