#pragma once

#include "ui/ConsoleModel.h"
#include "workflow/ConsoleLineRules.h"

#include <QColor>
#include <QList>

// The meaning-carrying colours the workflow screen paints itself (console lines, icons), in one
// place. Labels and buttons take theirs from the application style sheet through properties.
namespace WorkflowPalette {

// Colours of the console tones, indexed by ConsoleLineRules::Tone.
QList<ConsoleModel::ToneColors> consoleColors(bool isDark);
// The console's reading of a line: its tone and whether the errors filter lists it.
ConsoleModel::LineClass classify(const QString& line);
// The faint background of error lines.
QColor errorLineBackground(bool isDark);

} // namespace WorkflowPalette
