// Stand-ins of the installer's discovery library, installed as "instdisc.dll" by the tests of
// the port page: a build without DoNetworkDiscoveryInstaller (INSTDISC_EXPORT 0), one whose
// export answers 0 without a search (1), and one that hands over the devices of
// "C:\INSTDISC.ROWS" (UTF-8, a device a line, its name, address, location and model separated by
// tabs; "\n" in a text stands for a line break) as the real one hands over what it found, and
// answers 1 (2). Each logs the caller code it was given as a line of "C:\INSTDISC.LOG".
#include <cstdint>
#include <string>

#include "plat/filestream.h"
#include "plat/unicode.h"
#include "win/windef.h"
#include "win/winreg.h"

namespace {

[[maybe_unused]] std::u16string Unescaped(std::string text) {
  for (std::size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 1))
    text.replace(at, 2, "\n");
  return plat::FromUtf8(text);
}

[[maybe_unused]] void HandOverRows() {
  const std::string rows = plat::ReadWholeFile(u"C:\\INSTDISC.ROWS").value_or("");
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Korvath-vrel\\Korvath-vrel Client\\Installer", 0, nullptr, 0,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  const char16_t* names[] = {u"Name", u"Address", u"Location", u"Model"};
  int n = 0;
  for (std::size_t start = 0; start < rows.size();) {
    std::size_t end = rows.find('\n', start);
    if (end == std::string::npos) end = rows.size();
    const std::string line = rows.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    const std::u16string number = plat::FromUtf8(std::to_string(++n));
    std::size_t field = 0;
    for (int i = 0; i < 4; ++i) {
      const std::size_t tab = line.find('\t', field);
      const std::u16string text =
          Unescaped(line.substr(field, tab == std::string::npos ? std::string::npos : tab - field));
      RegSetValueExW(key, (names[i] + number).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
      if (tab == std::string::npos) break;
      field = tab + 1;
    }
  }
  RegCloseKey(key);
}

}  // namespace

PLAT_EXPORT std::int32_t DoNetworkDiscovery(std::int32_t code) {
  plat::AppendToFile(u"C:\\INSTDISC.LOG", "DoNetworkDiscovery " + std::to_string(code) + "\n");
  return 1;
}

#if INSTDISC_EXPORT
PLAT_EXPORT std::int32_t DoNetworkDiscoveryInstaller(std::int32_t code) {
  plat::AppendToFile(u"C:\\INSTDISC.LOG", "DoNetworkDiscoveryInstaller " + std::to_string(code) + "\n");
#if INSTDISC_EXPORT == 2
  HandOverRows();
  return 1;
#else
  return 0;
#endif
}
#endif
