#pragma once

#include <QString>

#include <optional>

// The system clipboard's plain text, the one way every screen copies and pastes.
class Clipboard
{
public:
    // Replaces what the clipboard holds with `text` (other formats held before are dropped).
    static void copy(const QString& text);
    // Its plain text; nothing when it holds none (an image, or no clipboard at all).
    static std::optional<QString> text();
};
