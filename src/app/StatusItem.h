#pragma once

#include <QObject>

class QIcon;
class QMenu;
class QString;

// The application's item in the system's status area (the menu bar on macOS, the tray on
// Linux), behind a small interface so the menu logic can be tested where no tray exists.
class StatusItem : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // False where the desktop has no status area; nothing is shown then.
    virtual bool isAvailable() const = 0;
    // Shows the item with its image, accessible name and menu (owned by the caller).
    virtual void show(const QIcon& icon, const QString& accessibleName, QMenu* menu) = 0;

signals:
    // The item itself was clicked (not its menu).
    void activated();
};
