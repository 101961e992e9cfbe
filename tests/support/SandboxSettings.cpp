/*
 * Writes a sandbox's endpoints into a settings store through the demo settings helpers, either as
 * connection settings only or as the full demo setup.
 */
#include "SandboxSettings.h"

#include "ServiceSandbox.h"
#include "demo/DemoSettings.h"

namespace SandboxSettings {

void configure(const ServiceSandbox& sandbox, SettingsStore& store)
{
    DemoSettings::applyEndpoints(sandbox.endpoints(), store);
}

void configureDemo(const ServiceSandbox& sandbox, SettingsStore& store)
{
    DemoSettings::applyDemo(sandbox.endpoints(), store);
}

} // namespace SandboxSettings
