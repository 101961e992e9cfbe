#include "pipeline/ConsoleText.h"

namespace ConsoleText {

QString clipLine(const QString& line)
{
    if (line.size() <= maxLineLength)
        return line;
    qsizetype length = maxLineLength;
    // Never split a surrogate pair.
    if (line.at(length - 1).isHighSurrogate())
        --length;
    return line.left(length) + QChar(0x2026);
}

} // namespace ConsoleText
