#pragma once

#include "pipeline/DeploymentAlerts.h"

#include <functional>

// A run's alert in a terminal: one line, "<title>: <body>", handed to `write`.
class TerminalDeploymentAlerts : public DeploymentAlerts
{
public:
    explicit TerminalDeploymentAlerts(std::function<void(const QString&)> write)
        : m_write(std::move(write))
    {}

    void deploymentAlert(const QString& title, const QString& body) override
    {
        m_write(title + QStringLiteral(": ") + body);
    }

private:
    std::function<void(const QString&)> m_write;
};
