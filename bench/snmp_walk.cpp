// GET-NEXT walk of a 2,000-row table: this library beside net-snmp's snmpwalk -v1, against
// the same snmpd serving the same profile, in a private network namespace.
//   build/bin/bench_snmp_walk [runs]
// Prints the best time of each over the runs and their ratio (target: at most 1.2).
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <mfpdevice/agent.h>
#include <mfpdevice/netlab.h>
#include <snmpbase/snmpbase.h>

namespace {

// Serves as the walk's first OID, the prefix that ends it and the place where main puts the
// profile's rows, so the three stay in step.
constexpr const char* kColumn = "1.3.6.1.4.1.7261.2.3.50.1.3.23.1.1.3";
constexpr int kRows = 2000;

// Each answer's OID becomes the next request's. A failed request ends the loop just as leaving the
// column does, so an error shows only as a row count below kRows, which main checks.
int WalkWithLibrary(const char* address) {
  int status;
  Snmp snmp(status);
  CTarget target{GenAddress(address)};
  target.set_timeout(100);
  target.set_retry(1);
  Oid column(kColumn), at(kColumn);
  int rows = 0;
  // Bounds the loop if the answers' OIDs stop advancing. A full walk takes 2,001 requests, the
  // last being the one that leaves the column, and the guard allows 2,010.
  for (int guard = 0; guard < kRows + 10; ++guard) {
    Pdu pdu;
    pdu += Vb(at);
    if (snmp.get_next(pdu, target) != SNMP_CLASS_SUCCESS) break;
    Vb vb;
    pdu.get_vb(vb, 0);
    if (!vb.get_oid().starts_with(column)) break;
    (void)vb.get_printable_value();
    at = vb.get_oid();
    ++rows;
  }
  return rows;
}

// Counts rows as output lines, which holds because the profile's values contain no line break.
// Every call starts a new process, and that start is part of the measured time.
int WalkWithSnmpwalk(const char* address) {
  std::string out;
  int rc = mfpdevice::RunProgram(
      {"snmpwalk", "-v1", "-c", "public", "-On", "-Oq", "-t", "1", "-r", "1", "-m", "", address, kColumn}, &out,
      120000);
  if (rc != 0) return -1;
  return static_cast<int>(std::count(out.begin(), out.end(), '\n'));
}

// `rows` keeps the count of the last run, not of the fastest one.
template <class F>
double BestSeconds(int runs, F walk, int& rows) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    rows = walk();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  mfpdevice::EnterPrivateNetwork();
  char tmpl[] = "/tmp/bench-snmp-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  std::filesystem::path dir = tmpl;
  // The block ends the agent's life before remove_all deletes the folder that holds its files.
  int result = 0;
  {
    mfpdevice::Profile profile;
    profile.Set("1.3.6.1.2.1.1.2.0", "oid", "1.3.6.1.4.1.7261.2.3.18.1");
    profile.Rows(kColumn, 1, kRows, "string", "Box number {i} of the simulated device");
    // An object just past the column (4.1 sorts after 3.2000), so a walk ends by meeting a foreign
    // OID rather than the end of the data.
    profile.Set("1.3.6.1.4.1.7261.2.3.50.1.3.23.1.1.4.1", "integer", "1");
    mfpdevice::AgentOptions o;
    o.listen = {"udp:127.0.0.5:161"};
    o.dir = dir / "agent";
    mfpdevice::Agent agent(profile, o);
    int rows_lib = 0, rows_tool = 0;
    WalkWithLibrary("127.0.0.5");  // warm-up: starts the agent's pass_persist program
    double lib = BestSeconds(
        runs, [] { return WalkWithLibrary("127.0.0.5"); }, rows_lib);
    double tool = BestSeconds(
        runs, [] { return WalkWithSnmpwalk("127.0.0.5"); }, rows_tool);
    std::printf("GET-NEXT walk of %d rows, best of %d runs\n", kRows, runs);
    std::printf("  snmpbase          %8.3f s  (%d rows)\n", lib, rows_lib);
    std::printf("  snmpwalk -v1      %8.3f s  (%d rows)\n", tool, rows_tool);
    double ratio = tool > 0 ? lib / tool : 0;
    std::printf("  ratio             %8.2f  (target: at most 1.20) %s\n", ratio, ratio <= 1.2 ? "met" : "NOT MET");
    // Only a wrong row count changes the exit code; a missed ratio target is just printed.
    if (rows_lib != kRows || rows_tool != kRows) {
      std::printf("  row counts differ from %d\n", kRows);
      result = 1;
    }
  }
  std::filesystem::remove_all(dir);
  return result;
}
