#pragma once

class ServiceEndpoints;
class SettingsStore;

// What the demo changes in the settings once the emulated services have announced themselves.
namespace DemoSettings {

// Points the connection settings (the Bitbucket API address included) at `endpoints`.
void applyEndpoints(const ServiceEndpoints& endpoints, SettingsStore& store);
// applyEndpoints(), and every preset's health address set to the emulated service its job
// deploys (ServiceEndpoints::healthUrlForJob).
void applyDemo(const ServiceEndpoints& endpoints, SettingsStore& store);

} // namespace DemoSettings
