// The demo's job start checks against the lab's simulated device.
#pragma once

#include <filesystem>

namespace demo {

// Moves the demo into a private network for the lab's device; before any thread starts.
void EnterLab();
// The built device-query library the demo printer carries among its driver files.
std::filesystem::path QueryLibrarySource();
// Asks the demo printer's device the job start's questions through the device-query library
// among its driver files and prints the answers with the job header.
void RunJobStartChecks(const char16_t* printer, const char16_t* port);
// The discovery step: the 64-bit printer build's dialog over three lab devices (discovery.cpp).
void RunDiscoveryStep(const char* port);

}  // namespace demo
