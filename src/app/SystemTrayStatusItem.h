#pragma once

#include "app/StatusItem.h"

#include <memory>

class QSystemTrayIcon;

// The status item as a QSystemTrayIcon (a StatusNotifierItem or XEmbed tray icon on Linux, a
// menu-bar item on macOS).
class SystemTrayStatusItem : public StatusItem
{
    Q_OBJECT

public:
    explicit SystemTrayStatusItem(QObject* parent = nullptr);
    ~SystemTrayStatusItem() override;

    bool isAvailable() const override;
    void show(const QIcon& icon, const QString& accessibleName, QMenu* menu) override;

private:
    std::unique_ptr<QSystemTrayIcon> m_tray;
};
