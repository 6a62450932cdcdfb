// The print dialog over the built extension: the bundle-shaped folder the build lays out, or a
// copy of it with changed resources, and a print session with a printer-info ticket from a PPD
// and a print settings ticket.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include <mactesting/controls.h>
#include <mactesting/pdehost.h>
#include <mactesting/printing.h>

namespace pdetest {

namespace fs = std::filesystem;

inline constexpr const char* kModel = "Korvath QTR-5160_5165Series PS";

inline fs::path BuiltBundle() {
  const char* b = std::getenv("MFP_BUILD_DIR");
  return fs::path(b ? b : "build") / "bundles" / "printpde.plugin";
}

inline std::string PPDForModel(const std::string& modelLine) {
  return "*PPD-Adobe: \"4.3\"\n*%  A printer of the test\n*FormatVersion: \"4.3\"\n" + modelLine +
         "\n*NickName: \"Test printer\"\n*OpenUI *PrintMode/Print mode: PickOne\n*DefaultPrintMode: Normal\n"
         "*PrintMode Normal/Normal: \"\"\n*CloseUI: *PrintMode\n";
}

inline std::string PPDNamed(const std::string& name) { return PPDForModel("*ModelName: \"" + name + "\""); }

// A copy of the built bundle in a folder of its own; edit its resources before opening it.
class BundleCopy {
 public:
  BundleCopy() {
    char tmpl[] = "/tmp/printpde-XXXXXX";
    root_ = mkdtemp(tmpl);
    folder = root_ / "printpde.plugin";
    fs::copy(BuiltBundle(), folder, fs::copy_options::recursive);
  }
  ~BundleCopy() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  fs::path Resource(const std::string& name) const { return folder / "Contents" / "Resources" / name; }
  std::string Read(const std::string& name) const {
    std::ifstream in(Resource(name));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void Write(const std::string& name, const std::string& text) const { std::ofstream(Resource(name)) << text; }
  // The resource with every line containing `needle` removed.
  void DropLines(const std::string& name, const std::string& needle) const {
    std::string in = Read(name), out;
    std::size_t i = 0;
    while (i < in.size()) {
      std::size_t e = in.find('\n', i);
      if (e == std::string::npos) e = in.size();
      std::string line = in.substr(i, e - i);
      if (line.find(needle) == std::string::npos) out += line + "\n";
      i = e + 1;
    }
    Write(name, out);
  }
  fs::path folder;

 private:
  fs::path root_;
};

// A print session with the two tickets.
class Session {
 public:
  explicit Session(const std::string* ppd, bool settings = true) {
    PMCreateSession(&session);
    if (ppd) {
      info = mactest::CreatePrinterInfoTicket(*ppd);
      mactest::PutTicket(session, kPDE_PMPrinterInfoRef, info);
    }
    if (settings) {
      this->settings = mactest::CreateTicket();
      mactest::PutTicket(session, kPDE_PMPrintSettingsRef, this->settings);
      PMTicketGetPPDDict(this->settings, &ppdDict);
    }
  }
  ~Session() {
    PMRelease(session);
    if (info) mactest::ReleaseTicket(info);
    if (settings) mactest::ReleaseTicket(settings);
  }
  void Set(const std::string& key, const std::string& value) {
    CFStringRef k = CFStringCreateWithCString(nullptr, key.c_str(), kCFStringEncodingUTF8);
    CFStringRef v = CFStringCreateWithCString(nullptr, value.c_str(), kCFStringEncodingUTF8);
    CFDictionarySetValue(ppdDict, k, v);
    CFRelease(k);
    CFRelease(v);
  }
  void SetAll(const std::map<std::string, std::string>& values) {
    for (auto& [k, v] : values) Set(k, v);
  }
  // The value under the key; "(missing)" when there is none.
  std::string Get(const std::string& key) const {
    CFStringRef k = CFStringCreateWithCString(nullptr, key.c_str(), kCFStringEncodingUTF8);
    auto v = static_cast<CFStringRef>(CFDictionaryGetValue(ppdDict, k));
    CFRelease(k);
    return v ? mactest::Text(v) : "(missing)";
  }
  std::string Digits(const std::string& prefix) const {
    std::string s;
    for (int i = 1; i <= 5; ++i) s += Get(prefix + std::to_string(i));
    return s;
  }
  PMPrintSession session = nullptr;
  PMTicketRef info = nullptr, settings = nullptr;
  CFMutableDictionaryRef ppdDict = nullptr;
};

// What the pane shows: the four pop-ups' values as the ticket names them and the two fields.
struct PaneState {
  std::string mode, din, dept, dc, blank, thin;
  bool dinEnabled, dcEnabled;
};

inline PaneState Pane(const mactest::PrintDialog& d) {
  auto item = [&](SInt32 id) { return GetControl32BitValue(d.Control(id)); };
  const char* modes[] = {"Normal", "Normal", "Proof", "Private"};
  auto tf = [&](SInt32 id) { return std::string(item(id) == 2 ? "True" : "False"); };
  return {modes[item(5) >= 1 && item(5) <= 3 ? item(5) : 0],
          d.Text(6),
          tf(7),
          d.Text(8),
          tf(9),
          tf(10),
          static_cast<bool>(IsControlEnabled(d.Control(6))),
          static_cast<bool>(IsControlEnabled(d.Control(8)))};
}

}  // namespace pdetest
