/*
 * Starts the fault responder program for a test and stops it again when the object goes away. The
 * constructor saves the profile, turns the options into command-line arguments and waits for the
 * ready file, which the program writes once its sockets are bound. Requests are read back from the
 * log the program appends to.
 */
#include "mfpdevice/fault.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "mfpdevice/agent.h"

namespace mfpdevice {

FaultResponder::FaultResponder(const Profile& profile, FaultOptions options) : dir_(options.dir) {
  std::filesystem::create_directories(dir_);
  // A ready file from an earlier run would end the wait below before the new program listens.
  std::filesystem::remove(dir_ / "ready");
  std::filesystem::remove(dir_ / "requests.log");
  profile.Save(dir_ / "profile.txt");
  Process::Options po;
  po.argv = {FaultProgram().string(),
             "--profile",
             (dir_ / "profile.txt").string(),
             "--log",
             (dir_ / "requests.log").string(),
             "--ready",
             (dir_ / "ready").string(),
             "--mode",
             options.mode,
             "--delay-ms",
             std::to_string(options.delay_ms)};
  for (const auto& l : options.listen) {
    po.argv.push_back("--listen");
    po.argv.push_back(l);
  }
  if (!options.other.empty()) {
    po.argv.push_back("--other");
    po.argv.push_back(options.other);
  }
  if (!options.late_cell.empty()) {
    po.argv.insert(po.argv.end(),
                   {"--late-cell", options.late_cell, "--late-count", std::to_string(options.late_count)});
  }
  po.output = dir_ / "fault.out";
  if (options.placement) {
    po.in_child = options.placement->in_child;
    po.in_parent = options.placement->in_parent;
  }
  process_ = std::make_unique<Process>(po);
  // At most 1000 waits of 10 ms, about 10 seconds; a program that has ended breaks off the wait
  // early.
  for (int i = 0; i < 1000; ++i) {
    if (std::filesystem::exists(dir_ / "ready")) return;
    if (!process_->Running()) break;
    usleep(10000);
  }
  // Stopped first, so that its output is complete when read and its exit status can go into the
  // message.
  const int status = process_->Stop();
  std::ifstream out(dir_ / "fault.out");
  std::ostringstream text;
  text << out.rdbuf();
  throw std::runtime_error("fault responder did not start (" + Process::DescribeStatus(status) + "):\n" + text.str());
}

FaultResponder::~FaultResponder() { process_->Stop(); }

std::vector<std::string> FaultResponder::Requests() const { return ReadRequestLog(dir_ / "requests.log"); }

}  // namespace mfpdevice
