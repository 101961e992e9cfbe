#include "workflow/WorkflowPalette.h"

#include "ui/Color.h"
#include "ui/ThemeColors.h"

namespace WorkflowPalette {

QColor emerald()
{
    return ThemeColors::accent();
}
QColor consoleRed()
{
    return Color::hex(u"#ff6b6b");
}
QColor grey()
{
    return Color::hex(u"#94a3b8");
}
QColor red()
{
    return Color::hex(u"#ef4444");
}
QColor orange()
{
    return Color::hex(u"#f59e0b");
}
QColor blue()
{
    return Color::hex(u"#3b82f6");
}
QColor purple()
{
    return Color::hex(u"#8b5cf6");
}

QColor zoneColor(const QString& environment)
{
    return environment == QLatin1String("uat") ? purple() : blue();
}

QColor toneColor(WorkflowState::Tone tone)
{
    switch (tone) {
    case WorkflowState::Tone::Good: return emerald();
    case WorkflowState::Tone::Warning: return orange();
    case WorkflowState::Tone::Bad: return red();
    case WorkflowState::Tone::Neutral: return grey();
    }
    return grey();
}

QColor lineColor(WorkflowState::LineTone tone)
{
    switch (tone) {
    case WorkflowState::LineTone::Success: return emerald();
    case WorkflowState::LineTone::Error: return consoleRed();
    case WorkflowState::LineTone::Plain: return grey();
    }
    return grey();
}

QColor lineBackground(const QString& line)
{
    if (!WorkflowState::isErrorLine(line))
        return {};
    QColor faint = consoleRed();
    faint.setAlphaF(0.12f);
    return faint;
}

QString colorStyle(const QColor& color)
{
    return QStringLiteral("color: ") + color.name() + QLatin1Char(';');
}

} // namespace WorkflowPalette
