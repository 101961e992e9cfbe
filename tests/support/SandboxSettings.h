#pragma once

class ServiceSandbox;
class SettingsStore;

// Settings pointed at an in-process sandbox, the way the demo points them at velm-sandbox.
namespace SandboxSettings {

// The connection settings (the Bitbucket API address included).
void configure(const ServiceSandbox& sandbox, SettingsStore& store);
// configure(), and every preset's health address set to the sandbox's service for its job: what
// the demo runs against.
void configureDemo(const ServiceSandbox& sandbox, SettingsStore& store);

} // namespace SandboxSettings
