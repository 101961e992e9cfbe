#include "app/SystemTrayStatusItem.h"

#include <QMenu>
#include <QSystemTrayIcon>

SystemTrayStatusItem::SystemTrayStatusItem(QObject* parent)
    : StatusItem(parent)
{}

SystemTrayStatusItem::~SystemTrayStatusItem() = default;

bool SystemTrayStatusItem::isAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void SystemTrayStatusItem::show(const QIcon& icon, const QString& accessibleName, QMenu* menu)
{
    if (!m_tray) {
        m_tray = std::make_unique<QSystemTrayIcon>();
#ifndef Q_OS_MACOS
        // A click on a tray icon opens the window, as Linux desktops expect; the menu stays on
        // the context click. On macOS a click opens the menu.
        connect(m_tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                emit activated();
        });
#endif
    }
    m_tray->setIcon(icon);
    m_tray->setToolTip(accessibleName);
    m_tray->setContextMenu(menu);
    m_tray->show();
}
