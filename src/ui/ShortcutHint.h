#pragma once

#include <QString>

// The text of a keyboard-shortcut hint in the platform's own notation: Command-based shortcuts
// read "⌘K" and "⌘↩" on macOS and "Ctrl+K" and "Ctrl+↵" elsewhere, where the Command key of
// these shortcuts is Ctrl.
namespace ShortcutHint {

// Command plus a key named by its letter or digit.
QString command(const QString& key);
// Command-Return.
QString commandReturn();

} // namespace ShortcutHint
