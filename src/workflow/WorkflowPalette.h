#pragma once

#include "workflow/WorkflowState.h"

#include <QColor>

// The fixed meaning-carrying colours of the workflow screen and its dialogs, in one place.
namespace WorkflowPalette {

QColor emerald();    // success, console text, "OK"
QColor consoleRed(); // error lines of the console
QColor grey();       // plain console lines, neutral states
QColor red();        // probe failures
QColor orange();     // slow probe latency
QColor blue();       // dev zone
QColor purple();     // uat zone

QColor zoneColor(const QString& environment);
QColor toneColor(WorkflowState::Tone tone);
QColor lineColor(WorkflowState::LineTone tone);
// The faint background of error lines; invalid for other lines.
QColor lineBackground(const QString& line);

// "color: #rrggbb;" for a label's style sheet.
QString colorStyle(const QColor& color);

} // namespace WorkflowPalette
