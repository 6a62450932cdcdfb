// Loads generated models of growing size (10 tabs, 1,000 controls, 300 tables at scale 1),
// runs a rule pass after one change of a control with 50 clients, re-derives every state
// (AdjustAllStates) and restores one tab's defaults. Prints the last two as ratios to one bare
// model load, and the peak resident memory of the process.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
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

// A mediator over the large model at scale 1, with its default states (no observers).
struct LargeMediator {
  BenchServices services;
  CMediator m{&services};
  LargeMediator() {
    auto bytes = modelgen::Encode(LargeModel(1));
    m.Init(nullptr);
    CPalDataLayer& layer = *m.GetDataLayer();
    layer.LoadFromBytes(bytes.data(), bytes.size());
    for (auto& tab : layer.tabs)
      for (auto& c : tab->controls) c->table.SetMediator(&m);
    layer.LinkDecisionTables();
    m.LoadModelDefaults(nullptr);
  }
};

void BM_RulePassFanOut50(benchmark::State& state) {
  LargeMediator large;
  CMediator& m = large.m;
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

void BM_AdjustAllStates(benchmark::State& state) {
  LargeMediator large;
  for (auto _ : state) large.m.AdjustAllStates(nullptr);
}
BENCHMARK(BM_AdjustAllStates)->Unit(benchmark::kMillisecond);

void BM_RestoreDefaultsOneTab(benchmark::State& state) {
  LargeMediator large;
  for (auto _ : state) large.m.GetStateStore().RestoreDefaults(u"500");
}
BENCHMARK(BM_RestoreDefaultsOneTab)->Unit(benchmark::kMillisecond);

// The best of `runs` timings of `work`, in microseconds.
double Best(int runs, const std::function<void()>& work) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(best, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

void PrintRatios() {
  const auto bytes = modelgen::Encode(LargeModel(1));
  const double load = Best(20, [&] {
    CPalDataLayer layer;
    benchmark::DoNotOptimize(layer.LoadFromBytes(bytes.data(), bytes.size()));
  });
  LargeMediator large;
  const double adjust = Best(20, [&] { large.m.AdjustAllStates(nullptr); });
  const double restore = Best(20, [&] { large.m.GetStateStore().RestoreDefaults(u"500"); });
  std::printf(
      "bare model load %.0f us; AdjustAllStates %.0f us (%.2f x load); RestoreDefaults of one tab %.0f us (%.2f x "
      "load)\n",
      load, adjust, adjust / load, restore, restore / load);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  PrintRatios();
  struct rusage ru {};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("peak resident memory: %ld KiB\n", ru.ru_maxrss);
  benchmark::Shutdown();
  return 0;
}
