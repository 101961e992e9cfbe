#pragma once

#include <QString>

// How the workflow console reads its lines: which ones the errors filter lists and which colour
// each one is drawn in.
namespace ConsoleLineRules {

enum class Tone { Success, Warning, Error, Plain };

// Listed by the errors filter: a line naming an error, a failure, an exception, a time-out or one
// of the status codes 401, 403 and 500 as a number of its own (the port 35009 is not a 500).
bool matchesErrorFilter(const QString& line);
// An error line (drawn on a faint red background): "ERROR", "FAILED", "FAILURE", "Exception" or
// "FATAL", case-sensitively.
bool isErrorLine(const QString& line);
// A line saying "ERROR" is an error and one saying "WARNING" a warning, whatever success word it
// quotes; otherwise a success word makes it a success line and an error word an error line.
Tone tone(const QString& line);

} // namespace ConsoleLineRules
