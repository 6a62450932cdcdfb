/*
 * Turns a scripted book from the environment into an exchange file. Setting fetches the text, and
 * WriteBook splits it into lines and fields, adds the separators, converts the result to the ANSI
 * code page and replaces the file in the USERPROFILE folder.
 */
#include "mailbook.h"

#include "plat/filestream.h"
#include "win/fileapi.h"
#include "win/processenv.h"
#include "win/winnls.h"

namespace mailbook {

std::u16string Setting(const char16_t* name) {
  DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return {};
  // The first call counts the terminating null, the second does not, so the resize drops it: "2"
  // gives 2, then 1.
  std::u16string v(n, u'\0');
  n = GetEnvironmentVariableW(name, v.data(), n);
  v.resize(n);
  return v;
}

bool WriteBook(const std::u16string& name, const std::u16string& book) {
  std::u16string profile = Setting(u"USERPROFILE");
  if (profile.empty()) return false;
  std::u16string text;
  std::size_t start = 0;
  while (start <= book.size()) {
    std::size_t end = book.find(u'\n', start);
    if (end == std::u16string::npos) end = book.size();
    std::u16string line = book.substr(start, end - start), out;
    // Blank lines are dropped, so an empty book still creates a file, with no bytes in it.
    if (!line.empty()) {
      std::size_t f = 0;
      while (true) {
        std::size_t tab = line.find(u'\t', f);
        std::u16string field = line.substr(f, tab == std::u16string::npos ? std::u16string::npos : tab - f);
        for (std::size_t p = field.find(u"/*/"); p != std::u16string::npos; p = field.find(u"/*/", p + 4))
          field.replace(p, 3, u"/ */");
        out += field + u"/*/";
        if (tab == std::u16string::npos) break;
        f = tab + 1;
      }
      text += out + u"\n";
    }
    start = end + 1;
  }
  std::string bytes;
  if (!text.empty()) {
    int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    bytes.resize(static_cast<std::size_t>(n > 0 ? n : 0));
    if (n > 0)
      WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), bytes.data(), n, nullptr, nullptr);
  }
  plat::FileStream f;
  if (!f.Open(profile + u"\\" + name, GENERIC_WRITE, 0, CREATE_ALWAYS)) return false;
  return f.Write(bytes.data(), bytes.size());
}

}  // namespace mailbook
