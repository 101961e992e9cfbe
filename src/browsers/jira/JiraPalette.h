#pragma once

#include "browsers/jira/JiraIssueRules.h"

#include <QColor>

// The meaning-carrying colours the Jira screen and its detail dialog paint, in one place.
namespace JiraPalette {

// The colour of a hue itself ("#ef4444" red, "#10b981" green, "#8b5cf6" purple, blue, orange,
// yellow, secondary grey): fills, outlines and icons.
QColor hue(JiraIssueRules::Hue hue, bool isDark);
// Text in that hue: the hue itself on dark cards, a deeper shade of it on light ones, where the
// bright one would be too faint to read.
QColor hueText(JiraIssueRules::Hue hue, bool isDark);
// The hue at a given opacity (badges at 12 %, buttons and the match band at 10 %).
QColor hueFill(JiraIssueRules::Hue hue, bool isDark, float opacity);

// The star of a pinned issue, its outline on the card, and its "STARRED" tag.
QColor star();
QColor unsetStar(bool isDark);
QColor starredOutline();
QColor starredTagText(bool isDark);
QColor starredTagFill();
// The outline of a card whose issue is in progress: blue at 50 %.
QColor inProgressOutline();
// The band of a matched branch or commit: emerald at 10 %, its text.
QColor matchBandFill();
QColor matchBandText(bool isDark);

} // namespace JiraPalette
