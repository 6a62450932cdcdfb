// The fault responder: a small SNMPv1 responder of ours (mfpdevice-fault) for what a real
// agent will not do. It answers from a device profile, changed by its mode:
//   normal           answers like an agent
//   silent           never answers
//   late             answers after `delay_ms`
//   twice            answers every request twice
//   other-source     answers from another address (`other`)
//   malformed        sends bytes that are no SNMP message
//   wrong-type       integers come back as text and text as integers
//   wrong-id         answers with another request id
//   wrong-community  answers with the community "private"
//   noise            first a malformed, a wrong-id and a wrong-community reply, then the answer
//   once             answers the first request only, then stays silent
//   stuck            a GET-NEXT comes back with the very identifier it asked for
//   late-cell        answers like an agent, except that the first `late_count` requests
//                    of the object `late_cell` are answered after `delay_ms`
// Every request is logged like the agent's ("get <oid>", "getnext <oid>").
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mfpdevice/netlab.h"
#include "mfpdevice/profile.h"

namespace mfpdevice {

struct FaultOptions {
  std::vector<std::string> listen;  // "127.0.0.9:161", "[::1]:161", "0.0.0.0:161"
  std::string mode = "normal";
  int delay_ms = 0;
  std::string other;      // address the other-source mode answers from (same family, port 161)
  std::string late_cell;  // late-cell mode: the object answered late
  int late_count = 0;     // late-cell mode: how many of its requests are answered late
  std::filesystem::path dir;
  std::optional<Lab::Placement> placement;
};

class FaultResponder {
 public:
  // Starts the responder and waits (bounded) until its sockets are bound.
  FaultResponder(const Profile& profile, FaultOptions options);
  ~FaultResponder();
  FaultResponder(const FaultResponder&) = delete;
  FaultResponder& operator=(const FaultResponder&) = delete;
  std::vector<std::string> Requests() const;

 private:
  std::filesystem::path dir_;
  std::unique_ptr<Process> process_;
};

}  // namespace mfpdevice
