// Loads generated models of growing size (10 tabs, 1,000 controls, 300 tables at scale 1)
// and runs a rule pass after one change of a control with 50 clients. Reports the peak
// resident memory of the process.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>

#include "modelgen/modelgen.h"
#include "prnengine/mediator.h"

namespace {

// Controls "c<i>" (check boxes); every third of the first 900 has a two-row table on the
// control before it; control 1 has clients 2..51, each with a table on control 1.
modelgen::ModelDesc LargeModel(int scale) {
  modelgen::ModelDesc m;
  m.titles[0] = "Large";
  int per_tab = 100 * scale;
  int id = 1;
  for (int t = 0; t < 10; ++t) {
    modelgen::TabDesc tab;
    tab.id = std::to_string(500 + t);
    for (int k = 0; k < per_tab; ++k, ++id) {
      modelgen::ControlDesc c;
      c.id = std::to_string(10000 + id);
      c.type = "CHK";
      c.def = "E0";
      if (id == 1) {
        for (int j = 2; j <= 51; ++j) c.clients += (j > 2 ? "," : "") + std::to_string(10000 + j);
      } else if (id <= 51) {
        c.triggers = "10001";
        c.table_text = "10001," + c.id + "\nE1,E1\nE0,E0";
      } else if (id % 3 == 0 && id <= 900 * scale) {
        c.table_text = std::to_string(10000 + id - 1) + "," + c.id + "\nE1,D0\nE0,E2";
      }
      tab.controls.push_back(c);
    }
    m.tabs.push_back(tab);
  }
  return m;
}

class BenchServices : public CMediatorServices {
 public:
  std::vector<std::uint8_t> bytes;
  std::u16string FindDriverFile(HANDLE, std::u16string_view) override { return {}; }
  void ShowMessage(std::u16string_view) override {}
};

void BM_LoadModel(benchmark::State& state) {
  auto bytes = modelgen::Encode(LargeModel(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    CPalDataLayer layer;
    benchmark::DoNotOptimize(layer.LoadFromBytes(bytes.data(), bytes.size()));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["file_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_LoadModel)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_RulePassFanOut50(benchmark::State& state) {
  auto bytes = modelgen::Encode(LargeModel(1));
  BenchServices services;
  CMediator m(&services);
  m.Init(nullptr);
  CPalDataLayer& layer = *m.GetDataLayer();
  layer.LoadFromBytes(bytes.data(), bytes.size());
  for (auto& tab : layer.tabs)
    for (auto& c : tab->controls) c->table.SetMediator(&m);
  layer.LinkDecisionTables();
  m.LoadModelDefaults(nullptr);
  auto on = CreateStateForType(u"CHK");
  auto off = CreateStateForType(u"CHK");
  on->SetValue(u"E1");
  off->SetValue(u"E0");
  bool flip = false;
  for (auto _ : state) {
    m.GetStateStore().SetState(u"10001", (flip = !flip) ? on.get() : off.get());
    m.GetStateStore().ApplyRulesFor(u"10001", 1);
  }
  benchmark::DoNotOptimize(m.GetState(u"10051")->Value());
}
BENCHMARK(BM_RulePassFanOut50)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  struct rusage ru {};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("peak resident memory: %ld KiB\n", ru.ru_maxrss);
  benchmark::Shutdown();
  return 0;
}
