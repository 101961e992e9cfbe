/*
 * Builds the console's colour table and classifies each console line into an index of that table.
 * The table holds each tone twice: first plain, then over the faint error-line background.
 */
#include "workflow/WorkflowPalette.h"

#include "ui/ThemeColors.h"

namespace WorkflowPalette {

namespace {
// This must match the number of ConsoleLineRules tones: the indices in consoleColors and classify
// assume exactly four.
constexpr int ToneCount = 4;
} // namespace

QColor errorLineBackground(bool isDark)
{
    QColor faint = ThemeColors::consoleErrorText(isDark);
    // The error colour is kept but made nearly transparent, at 12% on dark themes and 8% on light
    // ones.
    faint.setAlphaF(isDark ? 0.12f : 0.08f);
    return faint;
}

QList<ConsoleModel::ToneColors> consoleColors(bool isDark)
{
    using Tone = ConsoleLineRules::Tone;
    // The four tones, then the same four on the background of error lines.
    QList<ConsoleModel::ToneColors> colors(2 * ToneCount);
    colors[int(Tone::Success)].foreground = ThemeColors::successText(isDark);
    colors[int(Tone::Warning)].foreground = ThemeColors::warningText(isDark);
    colors[int(Tone::Error)].foreground = ThemeColors::consoleErrorText(isDark);
    colors[int(Tone::Plain)].foreground = ThemeColors::consolePlainText(isDark);
    for (int tone = 0; tone < ToneCount; ++tone)
        colors[ToneCount + tone] = {colors.at(tone).foreground, errorLineBackground(isDark)};
    return colors;
}

ConsoleModel::LineClass classify(const QString& line)
{
    // A line's tone picks the base entry, and an error line moves it into the second half of the
    // table.
    const int tone = int(ConsoleLineRules::tone(line)) + (ConsoleLineRules::isErrorLine(line) ? ToneCount : 0);
    return {tone, ConsoleLineRules::matchesErrorFilter(line)};
}

} // namespace WorkflowPalette
