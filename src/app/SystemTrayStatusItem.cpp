#include "app/SystemTrayStatusItem.h"

#include "ui/DesktopNotifier.h"

#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>

SystemTrayStatusItem::SystemTrayStatusItem(QObject* parent)
    : StatusItem(parent)
{}

SystemTrayStatusItem::~SystemTrayStatusItem()
{
    if (m_tray)
        DesktopNotifier::setTrayFallback(nullptr);
}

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
        // Where the desktop has no notification service, alerts show as the icon's messages.
        QPointer<QSystemTrayIcon> tray(m_tray.get());
        DesktopNotifier::setTrayFallback([tray](const QString& title, const QString& body) {
            if (tray)
                tray->showMessage(title, body);
        });
    }
    m_tray->setIcon(icon);
    m_tray->setToolTip(accessibleName);
    m_tray->setContextMenu(menu);
    m_tray->show();
}
