#include "ui/Color.h"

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
        value = (value << 4) | static_cast<std::uint64_t>(digit);
    }

    std::uint64_t a = 255;
    std::uint64_t r = 0;
    std::uint64_t g = 0;
    std::uint64_t b = 0;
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
        r = ((value >> 8) & 0xf) * 17;
        g = ((value >> 4) & 0xf) * 17;
        b = (value & 0xf) * 17;
        break;
    default: break;
    }
    return QColor::fromRgb(static_cast<int>(r), static_cast<int>(g), static_cast<int>(b), static_cast<int>(a));
}

} // namespace Color
