/*
 * Connects a pipeline to the desktop. install hands it a DesktopDeploymentAlerts, whose alerts
 * become DesktopNotifier messages, and posts a notification after each runFinished.
 */
#include "workflow/DesktopDeploymentAlerts.h"

#include "pipeline/DeploymentPipeline.h"
#include "ui/DesktopNotifier.h"
#include "ui/NotificationCenter.h"

#include <QPointer>

#include <memory>

void DesktopDeploymentAlerts::install(DeploymentPipeline& pipeline)
{
    // Holds the last installed pipeline. A destroyed one reads as null, so a new pipeline gets
    // installed again.
    static QPointer<DeploymentPipeline> installed;
    if (installed == &pipeline)
        return;
    installed = &pipeline;
    pipeline.setAlerts(std::make_shared<DesktopDeploymentAlerts>());
    QObject::connect(&pipeline, &DeploymentPipeline::runFinished, &NotificationCenter::instance(),
                     [] { NotificationCenter::instance().post(Notifications::KorvaneDeploymentTriggered); });
}

void DesktopDeploymentAlerts::deploymentAlert(const QString& title, const QString& body)
{
    DesktopNotifier::send(title, body);
}
