// The demo's job start checks against the lab's simulated device.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <mfpdevice/agent.h>

namespace demo {

// Moves the demo into a private network for the lab's device; before any thread starts.
void EnterLab();
// Asks the demo printer's device the job start's questions through the device-query library
// among its driver files and prints the answers with the job header.
void RunJobStartChecks(const char16_t* printer, const char16_t* port);
// The sheet step: the demo printer's document sheet through the driver's sheet entry, each page
// saved as a picture, then DC_PAPERS, DC_BINNAMES and DC_PRINTRATE (sheet_job.cpp).
void RunSheetStep(const char16_t* printer);
// The job step: a two-page job through the job host, its PJL header printed; the device's
// questions go to the lab's device when the demo runs in its private network (sheet_job.cpp).
void RunJobStep(const char16_t* printer, const std::filesystem::path& job_host);
// The lines of a PJL header, one a row, indented by four blanks.
void PrintHeaderLines(const std::string& header);
// The device configuration step: GetXQ3DeviceCfg of the printer's devconfig.dll against the
// lab's device, the record it fills printed field by field (sheet_job.cpp).
void RunDeviceConfigStep(const char16_t* printer);
// Replaces `to` by a copy of `from` (mfptest::ReplaceByCopy: a library an earlier step still
// has loaded keeps its own file); false when it cannot.
bool ReplaceByCopy(const std::filesystem::path& from, const std::filesystem::path& to);
// Copies the host file `from` into the root's folder `windows_dir` (made when missing) as
// `file`; false when it cannot. InstallBuildLibrary copies "<build>/lib/<name>.so".
bool InstallHostFile(const std::filesystem::path& from, const std::u16string& windows_dir, const std::string& file);
bool InstallBuildLibrary(const std::string& name, const std::u16string& windows_dir, const std::string& file);
// Whether the lab's private network is there.
bool LabAvailable();
// The lab's device of the demo printer on the private network's loopback, its files under
// <root>/run/<run_dir>, its address stored for the printer's port; none (and why, printed)
// outside the private network or when it does not start.
std::unique_ptr<mfpdevice::Agent> StartLabDevice(const char* run_dir);
// The automation step: mfpquerysvr registered, two checks through its class for the port,
// and the server's end (automation.cpp).
void RunAutomationStep(const char16_t* port);
// The discovery step: the 64-bit printer build's dialog over three lab devices (discovery.cpp).
void RunDiscoveryStep(const char* port);
// Copies the build's library "<name>.so" into the system folder as "<name>.dll" (discovery.cpp).
bool InstallBuildLibrary(const std::string& name);

// The fax step: the fax printer "Demo Fax" of the build's libraries and the model description
// file `xpi`, its paper names, a document's recipients and its job header (fax.cpp).
void RunFaxStep(const std::filesystem::path& libraries, const std::filesystem::path& xpi,
                const std::filesystem::path& job_host);

}  // namespace demo
