// Reading the machine settings of the system root ("<root>/machine.ini"; the known keys are
// listed in plat/testing/machine.h, which sets them).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

std::u16string MachineSetting(std::string_view key, std::u16string_view default_value);
unsigned MachineSettingNumber(std::string_view key, unsigned default_value);

// Checks the settings against the file, as a read of one does, and gives the number of the
// state read: the same number, the same settings (a new read, a write or another root gives a
// new one). Lets a caller keep what it worked out from the settings while they stay the same.
std::uint64_t MachineSettingsState();

// While one lives, the settings this thread reads are checked against the file once: a query
// made of several settings (the code page falls back on the locale's) reads one state of them.
class MachineSettingsOnce {
 public:
  MachineSettingsOnce();
  ~MachineSettingsOnce();
  MachineSettingsOnce(const MachineSettingsOnce&) = delete;
  MachineSettingsOnce& operator=(const MachineSettingsOnce&) = delete;

 private:
  bool outer_;
};

// The computer's name: the setting ComputerName cut to MAX_COMPUTERNAME_LENGTH (15)
// characters, as GetComputerNameW, %COMPUTERNAME%, account domains and "\\<computer>" give it.
std::u16string ComputerName();

}  // namespace plat
