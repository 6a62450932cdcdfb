// What the device-capability answers read of a printer's model, taken once from a mediator and
// kept read-only: the paper list with its names, the paper sources, the colour and copy
// capabilities, the resolutions, the model selection and the drawers' paper names.
//
// DrvDeviceCapabilities answers from a snapshot kept between calls, keyed by the paths, sizes
// and write times of every driver file a mediator reads when it starts (the model data file of
// the user's language, the resource library, the default profile, the device-options file and
// its reader library): a warm call builds no mediator. Snapshots are shared only as const objects (a mediator's model
// changes as its defaults are applied, so none is ever shared).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "prndriver/printer.h"
#include "win/windef.h"

class CMediator;

struct CapabilityModel {
  struct Paper {
    int id = 0;
    int32_t width = 0, length = 0;  // tenths of a millimetre
    std::u16string name;            // at most 64 characters
  };
  struct Source {
    int value = 0;
    std::u16string name;  // at most 24 characters
  };
  bool usable = false;       // model data with a paper list and a defaults block
  bool has_strings = false;  // the resource library was loaded
  bool colour = false;
  int32_t max_copies = 0;
  std::size_t paper_tables = 0;
  std::u16string resolution_key;
  std::vector<Paper> papers;
  std::vector<Source> sources;
  int model_selection = -1;  // the selected item of "Model Selection:", -1 none
  // The "600,600" table's paper names (at most 63 characters), for the loaded-paper names.
  std::vector<std::u16string> media_papers;
  // Per drawer control: the paper name string of each paper-size code (at most 255 characters).
  std::map<int, std::map<int, std::u16string>> drawer_names;
  // The device settings of a printer that has none stored (the factory default's).
  std::shared_ptr<const DeviceInfoBlock> default_device_info;
};

// The answer of DrvDeviceCapabilities from a snapshot (see AnswerDeviceCapability).
DWORD AnswerFromCapabilityModel(const CapabilityModel& model, HANDLE printer, WORD capability, void* output);
// BuildMediaReadyList over a snapshot.
int ListMediaReady(const CapabilityModel& model, HANDLE printer, WCHAR* output, LPCWSTR printer_name);

std::shared_ptr<const CapabilityModel> BuildCapabilityModel(CMediator& mediator);
// The printer's snapshot from the cache, built (with a mediator of its own) when the files
// changed or it was never built; null when the printer has no model data file.
std::shared_ptr<const CapabilityModel> CachedCapabilityModel(HANDLE printer);
void ClearCapabilityModelCache();
// The number of snapshots built since the process started (for tests and the bench).
int CapabilityModelBuilds();
