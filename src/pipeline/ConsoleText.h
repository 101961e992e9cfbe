#pragma once

#include <QString>

// Bounds for text that reaches the console and the ledger from outside (a build console, an
// error page): a line of any length is cut to what a person reads.
namespace ConsoleText {

inline constexpr qsizetype maxLineLength = 2000;

// `line` itself when it is short enough, else its first maxLineLength characters and "…".
QString clipLine(const QString& line);

} // namespace ConsoleText
