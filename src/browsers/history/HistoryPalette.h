#pragma once

#include <QColor>
#include <QString>

// The meaning-carrying colours the History screen paints, in one place.
namespace HistoryPalette {

// The status dot: green for "SUCCESS", red for "FAILED", yellow for anything else ("ABORTED").
QColor statusDot(const QString& status);
// The environment badge: purple for UAT, blue otherwise, on the same colour at 12 %. The text
// takes a deeper shade in the light theme, where the bright one is too faint to read.
QColor environmentColor(const QString& environment);
QColor environmentText(const QString& environment, bool isDark);
QColor environmentFill(const QString& environment);
// Blue texts: the Jira badge, the git ref, the audit event type; and the Jira badge's fill.
QColor blueText(bool isDark);
QColor blueFill();
// The detail sheet's log: emerald on a near-black ground in both themes.
QColor logText();
QColor logGround();
// The marker of a newer attempt that did not succeed, by its status.
QColor attemptText(const QString& status, bool isDark);

} // namespace HistoryPalette
