#pragma once

#include <QString>

// Where the pipeline's desktop alerts go. The window provides one that shows desktop
// notifications; a run without a window needs none.
class DeploymentAlerts
{
public:
    virtual ~DeploymentAlerts() = default;

    // One alert when a run ends: a title and a one-line body.
    virtual void deploymentAlert(const QString& title, const QString& body) = 0;
};
