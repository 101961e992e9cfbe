/*
 * Each colour role is a pair of hex strings, dark first and light second, chosen by `pick` and
 * turned into a QColor by Color::hex. Roles without an isDark parameter (accent, the two zones,
 * selection, selectionFill and the two fills) return one colour for both themes. Changing a string
 * here changes that role for every caller that asks for it.
 */
#include "ui/ThemeColors.h"

#include "ui/Color.h"

namespace ThemeColors {

namespace {
// The dark value comes first: pick(true, a, b) yields hex(a), so swapping the two literals of a
// role swaps it between the themes.
QColor pick(bool isDark, QStringView dark, QStringView light)
{
    return Color::hex(isDark ? dark : light);
}
} // namespace

QColor bg(bool isDark)
{
    return pick(isDark, u"#0b0f19", u"#f8fafc");
}
QColor cardBg(bool isDark)
{
    return pick(isDark, u"#151c2c", u"#ffffff");
}
QColor cardBorder(bool isDark)
{
    return pick(isDark, u"#232f46", u"#e2e8f0");
}
QColor headerBg(bool isDark)
{
    return pick(isDark, u"#0e1422", u"#ffffff");
}
QColor headerBorder(bool isDark)
{
    return pick(isDark, u"#1e293b", u"#e2e8f0");
}
QColor textPrimary(bool isDark)
{
    return pick(isDark, u"#ffffff", u"#0f172a");
}
QColor textSecondary(bool isDark)
{
    return pick(isDark, u"#94a3b8", u"#64748b");
}
QColor inputBg(bool isDark)
{
    return pick(isDark, u"#1e293b", u"#f1f5f9");
}

// In the light theme this is the same string as bg(false), so the light toolbar strip is set apart
// only by its rule, not by its fill.
QColor toolbarBg(bool isDark)
{
    return pick(isDark, u"#0e1422", u"#f8fafc");
}
QColor chipBorder(bool isDark)
{
    return pick(isDark, u"#334155", u"#e2e8f0");
}
QColor secondaryButtonBorder(bool isDark)
{
    return pick(isDark, u"#334155", u"#cbd5e1");
}
QColor inspectorPanelBg(bool isDark)
{
    return pick(isDark, u"#1e293b", u"#f8fafc");
}
QColor textAreaBg(bool isDark)
{
    return pick(isDark, u"#090d16", u"#f8fafc");
}
QColor textAreaBorder(bool isDark)
{
    return pick(isDark, u"#1e293b", u"#cbd5e1");
}

QColor accent()
{
    return Color::hex(u"#10b981");
}

QColor successText(bool isDark)
{
    return pick(isDark, u"#10b981", u"#047857");
}
QColor dangerText(bool isDark)
{
    return pick(isDark, u"#ef4444", u"#b91c1c");
}
// Its light value equals dangerText's light value; only the dark value differs between the two.
QColor consoleErrorText(bool isDark)
{
    return pick(isDark, u"#ff6b6b", u"#b91c1c");
}
QColor warningText(bool isDark)
{
    return pick(isDark, u"#f59e0b", u"#92400e");
}
QColor consolePlainText(bool isDark)
{
    return pick(isDark, u"#94a3b8", u"#475569");
}
QColor placeholderText(bool isDark)
{
    return pick(isDark, u"#94a3b8", u"#5b6b80");
}

QColor devZone()
{
    return Color::hex(u"#3b82f6");
}
QColor uatZone()
{
    return Color::hex(u"#8b5cf6");
}
// Same string as devZone(), but a separate role: changing one leaves the other as it is.
QColor selection()
{
    return Color::hex(u"#3b82f6");
}

// A separate role from selection(), so the row fill can change without touching selected chips.
QColor selectionFill()
{
    return Color::hex(u"#2563eb");
}

QColor focusRing(bool isDark)
{
    return pick(isDark, u"#93c5fd", u"#1d4ed8");
}

QColor accentFill()
{
    return Color::hex(u"#059669");
}
QColor dangerFill()
{
    return Color::hex(u"#dc2626");
}

} // namespace ThemeColors
