/*
 * Builds shortcut hint text by putting the platform's Command notation, chosen at compile time, in
 * front of the key.
 */
#include "ui/ShortcutHint.h"

namespace ShortcutHint {

QString command(const QString& key)
{
#ifdef Q_OS_MACOS
    return QStringLiteral("⌘") + key;
#else
    return QStringLiteral("Ctrl+") + key;
#endif
}

QString commandReturn()
{
#ifdef Q_OS_MACOS
    return command(QStringLiteral("↩"));
#else
    return command(QStringLiteral("↵"));
#endif
}

} // namespace ShortcutHint
