#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

// Names of the notifications the parts of the application exchange.
namespace Notifications {
inline const QString TriggerPresetDeploy = QStringLiteral("TriggerPresetDeploy");
inline const QString TriggerWorkflowDeploy = QStringLiteral("TriggerWorkflowDeploy");
inline const QString RefreshActiveView = QStringLiteral("RefreshActiveView");
inline const QString KorvaneDeploymentTriggered = QStringLiteral("KorvaneDeploymentTriggered");
} // namespace Notifications

// The process-wide notification centre. Delivery is synchronous on the main thread.
class NotificationCenter : public QObject
{
    Q_OBJECT

public:
    static NotificationCenter& instance();

    void post(const QString& name, const QVariant& object = {});

signals:
    void posted(const QString& name, const QVariant& object);

private:
    NotificationCenter() = default;
};
