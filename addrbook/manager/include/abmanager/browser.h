// How the no-backup dialog opens the device's web page: the shell's program lookup and its
// "open" verb. The shell calls come with the shell layer; until then, and in tests, a launcher
// is installed here.
#pragma once

#include <string>

namespace abmanager {

class PageLauncher {
 public:
  virtual ~PageLauncher() = default;
  // The program associated with `html_file` (looked up with `folder` as the directory);
  // empty when none.
  virtual std::u16string FindProgram(const std::u16string& html_file, const std::u16string& folder) = 0;
  // Opens `target` with the "open" verb, `parameter` its only argument (empty: none), maximised.
  virtual void Open(const std::u16string& target, const std::u16string& parameter) = 0;
};

// The launcher used by the dialog (none installed: the button only closes the dialog).
void SetPageLauncher(PageLauncher* launcher);
PageLauncher* CurrentPageLauncher();

// True when `address` is an IPv4 or IPv6 literal (with an optional "%scope") or a host name
// of letters, digits, '-' and '.', so that it can only ever be one address argument.
bool IsSafeDeviceAddress(const std::string& address);

}  // namespace abmanager
