// pass_persist program of the simulated device: answers snmpd's get and getnext requests
// from a device profile and appends one line per request to a request log.
//   mfpdevice-pass <profile> <request-log>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "mfpdevice/profile.h"

namespace {

// A value in pass_persist's notation: type line and value line.
void Answer(const Oid& oid, const mfpdevice::ProfileValue& v) {
  std::string type = v.type, value = v.value;
  // The protocol is made of lines, so a string holding a line break would be cut short; such a
  // string goes out as hexadecimal octets instead.
  bool single_line_text = v.type == "string" && value.find_first_of("\r\n") == std::string::npos;
  if (v.type == "oid") {
    type = "objectid";
    value = "." + value;
  } else if (v.type == "string" && !single_line_text) {
    type = "octet";
    std::string hex;
    char b[4];
    // Read as unsigned char so that a byte such as 0xE9 prints as "e9" and not as a sign-extended
    // number; three characters and the end mark fill `b`.
    for (unsigned char c : v.value) {
      std::snprintf(b, sizeof b, "%02x ", c);
      hex += b;
    }
    value = hex;
  } else if (v.type == "hex") {
    type = "octet";
    std::string hex;
    // Puts a blank after each pair: "0a1b" becomes "0a 1b ".
    for (size_t i = 0; i + 1 < v.value.size(); i += 2) hex += v.value.substr(i, 2) + " ";
    value = hex;
  }
  std::cout << "." << oid.get_printable() << "\n" << type << "\n" << value << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: mfpdevice-pass <profile> <request-log>\n";
    return 2;
  }
  mfpdevice::Profile profile;
  try {
    profile = mfpdevice::Profile::Load(argv[1]);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  std::ofstream log(argv[2], std::ios::app);
  std::string command;
  // Each command is a line of its own, followed by a line with the identifier, except for PING.
  // The loop ends when snmpd closes the pipe.
  while (std::getline(std::cin, command)) {
    if (command == "PING") {
      std::cout << "PONG" << std::endl;
      continue;
    }
    std::string oid_text;
    if (!std::getline(std::cin, oid_text)) break;
    // A set carries a third line with the value; left unread, it would be taken for the next
    // command.
    if (command == "set") {
      std::string ignored;
      std::getline(std::cin, ignored);
      std::cout << "not-writable" << std::endl;
      continue;
    }
    Oid oid(oid_text.c_str());
    // Agent::CountRequests compares whole lines with this format, a kind, a blank and the
    // identifier.
    log << command << " " << oid.get_printable() << std::endl;
    std::optional<std::pair<Oid, mfpdevice::ProfileValue>> hit;
    if (oid.valid()) hit = command == "getnext" ? profile.GetNext(oid) : profile.Get(oid);
    if (hit) Answer(hit->first, hit->second);
    else std::cout << "NONE\n";
    // snmpd waits for the answer, so nothing may stay in the buffer.
    std::cout.flush();
  }
  return 0;
}
