#pragma once

#include "pipeline/DeploymentAlerts.h"

class DeploymentPipeline;

// The window's side of the deployment pipeline: its alerts become desktop notifications, and
// every finished run is announced to the other screens ("KorvaneDeploymentTriggered").
class DesktopDeploymentAlerts : public DeploymentAlerts
{
public:
    // Connects `pipeline` to the desktop; doing it again changes nothing.
    static void install(DeploymentPipeline& pipeline);

    void deploymentAlert(const QString& title, const QString& body) override;
};
