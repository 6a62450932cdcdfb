// A device channel whose answers a table sets, for the decisions the viewer takes from a
// device's answers.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "probe.h"

namespace viewertest {

using abviewer::Answer;

// Answers from a map; records the time-out in force at each request.
class TableChannel : public abviewer::DeviceChannel {
 public:
  std::map<std::string, Answer> answers;
  std::string target = "10.1.2.3";
  std::vector<std::pair<std::string, std::int32_t>> asked;  // oid, time-out

  std::string TargetText() const override { return target; }
  void SetTimeout(std::int32_t cs) override { timeout_ = cs; }
  Answer Get(const char* oid, bool) override {
    asked.emplace_back(oid, timeout_);
    auto it = answers.find(oid);
    if (it == answers.end()) return Answer{-5, {}, 0, false};
    return it->second;
  }
  void Text(const char* oid, std::string v) { answers[oid] = Answer{0, std::move(v), 0, false}; }
  void Number(const char* oid, std::int64_t v) { answers[oid] = Answer{0, std::to_string(v), v, true}; }
  void Identity() {
    Text(abviewer::oids::kSysName, "dev");
    Text(abviewer::oids::kPrinterName, "printer");
    Text(abviewer::oids::kDeviceDescr, "descr");
  }
  std::int32_t TimeoutOf(const char* oid) const {
    for (auto& [o, t] : asked)
      if (o == oid) return t;
    return -1;
  }

 private:
  std::int32_t timeout_ = 0;
};

}  // namespace viewertest
