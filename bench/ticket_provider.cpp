// The print-ticket provider on the handler tests' model: 1,000 rounds each of the device-mode
// to ticket conversion, the ticket to device-mode conversion and the capabilities, beside the
// platform DOM loading and saving the same documents in the same run; then BindPrinter beside
// CMediator::Init alone. Prints p50 and p99 of each and the ratios to the DOM's work.
//   bench_ticket_provider [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "plat/unicode.h"
#include "plat/xmldom.h"
#include "prndriver/devmode.h"
#include "prndriver/uicontext.h"
#include "prndriver/bare_services.h"
#include "prndriver/provider.h"
#include "prnhandlers/driver_defaults.h"
#include "win/memoryapi.h"
#include "win/objbase.h"
#include "win/oleauto.h"

namespace {

using Clock = std::chrono::steady_clock;

// Both values are in microseconds.
struct Stats {
  double p50, p99;
};
// Percentiles are picked by index from the sorted times: 1,000 rounds give entries 500 and 990,
// one round gives entry 0 for both. It needs at least one round, which main's clamps ensure.
template <typename F>
Stats Time(int rounds, F&& f) {
  std::vector<double> us;
  us.reserve(static_cast<std::size_t>(rounds));
  for (int i = 0; i < rounds; ++i) {
    const auto t0 = Clock::now();
    f();
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  std::sort(us.begin(), us.end());
  return {us[us.size() / 2], us[std::min(us.size() - 1, us.size() * 99 / 100)]};
}

// `dom` is whatever baseline the caller passes: main gives the DOM's times for the conversions and
// CMediator::Init's for the bind rows. Passing a row as its own baseline prints 1.0.
void Report(const char* what, Stats s, Stats dom) {
  std::printf("%-36s p50 %9.1f us  p99 %9.1f us  ratio to DOM p50 %6.1f\n", what, s.p50, s.p99, s.p50 / dom.p50);
}

void Fail(const char* what) {
  std::fprintf(stderr, "bench_ticket_provider: %s\n", what);
  std::exit(1);
}

plat::xml::Document Load(const std::u16string& text) {
  plat::xml::Document d = plat::xml::Document::Create(plat::xml::DomVersion::V6);
  if (d.loadXML(text) != S_OK) Fail("a document does not load");
  return d;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("bench_ticket_provider_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "drive_c" / "driver");
  std::filesystem::copy_file(BENCH_PROVIDER_MODEL, dir / "drive_c" / "driver" / "model.bin");
  // Has to precede the provider's first use of the model, since C:\driver\model.bin below names
  // the copy just placed under this root's drive_c.
  setenv("MFP_SYSTEM_ROOT", dir.c_str(), 1);
  std::ifstream in(BENCH_TICKET, std::ios::binary);
  std::stringstream file;
  file << in.rdbuf();
  const std::u16string ticket_text = plat::FromUtf8(file.str());

  CBareContextServices services(u"C:\\driver\\model.bin");
  CPTProvider* p = new CPTProvider(&services);
  // A made-up non-null value; nothing here opens a printer.
  HANDLE printer = reinterpret_cast<HANDLE>(1);
  // Also serves as the timed body further down, so freeing the results counts in its time. The
  // string goes before the array, because the array holds the only pointer to it.
  auto bind = [&] {
    SHIMOPTS options;
    INT count = 0;
    BSTR* namespaces = nullptr;
    if (p->BindPrinter(printer, 1, &options, nullptr, &count, &namespaces) != S_OK) Fail("bind refused");
    SysFreeString(namespaces[0]);
    CoTaskMemFree(namespaces);
  };
  // The provider must be bound before its mediator is asked for the defaults and before any
  // conversion.
  bind();
  DevmodeBuffer base = DriverDefaults(p->Mediator())->devmode;

  // The documents of one round, made once to time the DOM on the same texts.
  plat::xml::Document written = Load(ticket_text);
  // The conversion writes into the loaded ticket. The resulting text is the input for the ticket
  // to device-mode rounds and for the DOM's ticket baseline.
  if (p->ConvertDevModeToPrintTicket(kDevmodeSize, base.Public(), &written) != S_OK) Fail("no ticket");
  const std::u16string written_text = written.xml();
  plat::xml::Document caps;
  if (p->GetPrintCapabilities(nullptr, &caps) != S_OK) Fail("no capabilities");
  const std::u16string caps_text = caps.xml();

  const Stats dom_ticket = Time(rounds, [&] { Load(written_text).xml(); });
  const Stats dom_caps = Time(rounds, [&] { Load(caps_text).xml(); });
  // Loads the ticket afresh each round, so that one conversion's changes never feed the next. The
  // load and the save are timed too, matching the baseline's work.
  const Stats to_ticket = Time(rounds, [&] {
    plat::xml::Document t = Load(ticket_text);
    p->ConvertDevModeToPrintTicket(kDevmodeSize, base.Public(), &t);
    t.xml();
  });
  // Loads but does not save, while its baseline does both. The returned device mode belongs to the
  // caller and is freed inside the timed round.
  const Stats to_devmode = Time(rounds, [&] {
    plat::xml::Document t = Load(written_text);
    ULONG size = 0;
    DEVMODEW* out = nullptr;
    if (p->ConvertPrintTicketToDevMode(&t, kDevmodeSize, base.Public(), &size, &out) != S_OK) Fail("no device mode");
    HeapFree(GetProcessHeap(), 0, out);
  });
  const Stats capabilities = Time(rounds, [&] {
    plat::xml::Document c;
    p->GetPrintCapabilities(nullptr, &c);
    c.xml();
  });
  std::printf("%d rounds; ticket %zu characters, capabilities %zu characters\n", rounds, written_text.size(),
              caps_text.size());
  Report("DOM load+save of the ticket", dom_ticket, dom_ticket);
  Report("DOM load+save of the capabilities", dom_caps, dom_caps);
  Report("device mode to ticket (+load, save)", to_ticket, dom_ticket);
  Report("ticket to device mode (+load)", to_devmode, dom_ticket);
  Report("capabilities (+save)", capabilities, dom_caps);

  // A tenth of the rounds, but at least one: 1,000 rounds make 100 binds, and 5 make 1 instead of
  // 0.
  const int binds = std::max(1, rounds / 10);
  // Each round builds and destroys its own mediator, whereas the BindPrinter rounds keep binding
  // the one provider again.
  const Stats init = Time(binds, [&] {
    CMediator m(&services);
    m.Init(printer);
  });
  const Stats bound = Time(binds, bind);
  std::printf("%d binds\n", binds);
  Report("CMediator::Init alone", init, init);
  Report("BindPrinter", bound, init);
  // Gives up the reference held since `new` while `services`, which the provider was handed by
  // pointer, still exists.
  p->Release();
  std::filesystem::remove_all(dir);
  return 0;
}
