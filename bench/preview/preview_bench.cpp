// The preview pane's costs, one run:
//   build/bin/bench_preview [compositions]
// The heaviest composition the settings can reach (booklet, both covers, inserted and
// interleaved sheets, watermark, overlay, copy handling, staple, punch, private print with its
// text, the labels and the tab-paper picture) composed afresh each time, beside an unchanged
// repaint (the names compared, one copy to the screen); then a profile of 600 control sections
// and the other keys saved and loaded through the profile handler, beside python3's
// configparser reading the same file. Prints the times and the ratios.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "modelgen/modelgen.h"
#include "plat/testing/gdi.h"
#include "plat/testing/sysroot.h"
#include "plat/unicode.h"
#include "prndriver/uicontext.h"
#include "prnengine/mediator.h"
#include "prnpreview/picture_draw.h"
#include "prnpreview/picture_names.h"
#include "prnpreview/profile.h"
#include "prndriver/printer.h"
#include "prndriver/mediator_services.h"
#include "win/libloaderapi.h"
#include "win/winspool.h"

// The build folder of this program (<build>/bin/bench_preview), where the printer's libraries
// are; the tests' own helper would bring the test runner's main along.
namespace mfptest {
std::filesystem::path BuildDir() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().parent_path();
}
}  // namespace mfptest

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kProfileControls = 600;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A model whose Basic tab has 600 profile controls of three items each.
std::string ProfileModelText() {
  std::string t =
      "title 1 Bench model\n"
      "paper 600,600 4001 1 2159 2794 5100 6600 100 110 120 130 Letter\n"
      "general 2\ncaps 250 1\n"
      "files |devconfig.dll|mfpquery.dll|dtpicker.dll|ipquery.dll|prndrv.chm|\n"
      "media p1 Plain\n\ntab 101 Basic\n"
      "control 18050 CMB default=E21 values=4006:9,4001:1 profile=1\n";
  for (int k = 0; k < kProfileControls - 1; ++k)
    t += "control " + std::to_string(30000 + k) + " CMB default=E211 values=4001:1,4002:2,4003:3 profile=1\n";
  return t;
}

// The composition the settings can reach with the most layers.
PictureNameSet HeaviestNames() {
  const PreviewLayout words{
      0x1 | 0x4 | 0x80 | 0x20,
      0x8 | 0x100 | 0x800 | 0x1000 | 0x2000 | 0x8000 | 0x10000000 | 5 | 0x100000 | 0x40 | 0x4000000, 0};
  FinishingFacts facts;
  facts.release_text = u"Release at Copier Panel";
  facts.punch_unit = kTwoOrThreeHoles;
  PictureNameSet s;
  BuildLayoutNames(words, 4002, kA4TabPaper, s);
  BuildFinishingNames(words, &facts, 4002, s);
  return s;
}

void BenchComposition(HMODULE library, int rounds) {
  PictureTable table;
  table.Build();
  HBITMAP picture = nullptr, window = nullptr;
  HDC memory = plat::CreateBitmapDC(166, 236, &picture), shown = plat::CreateBitmapDC(166, 236, &window);
  const PictureCanvas canvas{library, memory, 166, 236, false, &table};
  HFONT font = CreateFontW(8, 6, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, u"DejaVu Sans");
  const LabelPlaces places{{22, 177, 76, 193}, {91, 177, 162, 193}, 164};
  const std::u16string scale = u"100";
  const PictureNameSet names = HeaviestNames();
  PictureNameSet last;
  LayerHooks hooks;
  hooks.print_mode_text = [&](const std::u16string& t) { DrawClippedText(canvas, font, {40, 150, 162, 166}, t); };
  auto paint = [&]() {
    if (DrawPictureLayers(canvas, names, last, hooks))
      DrawPaperLabels(canvas, font, 4002, kA4TabPaper, places, &scale, last);
    BitBlt(shown, 0, 0, 166, 236, memory, 0, 0, SRCCOPY);
  };
  paint();  // the first one loads the font and the library's pages: not timed
  const long loads0 = PreviewPictureCounters().bitmap_loads;
  auto t0 = Clock::now();
  for (int i = 0; i < rounds; ++i) {
    last.ClearPictures();
    paint();
  }
  const double composed = Ms(Clock::now() - t0) / rounds;
  const long loads = (PreviewPictureCounters().bitmap_loads - loads0) / rounds;
  t0 = Clock::now();
  const int repaints = rounds * 100;
  for (int i = 0; i < repaints; ++i) paint();
  const double unchanged = Ms(Clock::now() - t0) / repaints;
  int layers = 0;
  for (std::size_t i = kLayoutSlot; i < kPictureSlots; ++i) layers += i != kPrintModeTextSlot && table.Find(names[i]);
  std::printf("heaviest composition (%d layers, %ld bitmap loads): %8.3f ms\n", layers, loads, composed);
  std::printf("unchanged repaint (names compared, one copy):    %8.4f ms\n", unchanged);
  std::printf("ratio composition / unchanged repaint:           %8.0f\n", composed / unchanged);
  DeleteObject(font);
  DeleteDC(memory);
  DeleteDC(shown);
  DeleteObject(picture);
  DeleteObject(window);
}

double PythonRead(const std::filesystem::path& file, int* sections) {
  const std::string script =
      "import configparser,sys,time\n"
      "t=time.perf_counter()\n"
      "c=configparser.ConfigParser(interpolation=None,strict=False)\n"
      "c.optionxform=str\n"
      "c.read(sys.argv[1],encoding='latin-1')\n"
      "n=sum(len(c[s]) for s in c.sections())\n"
      "print((time.perf_counter()-t)*1000,len(c.sections()),n)\n";
  const std::filesystem::path py = file.parent_path() / "read.py";
  std::ofstream(py) << script;
  // The system's interpreter (the python3 package), not a version manager's shim on the PATH.
  const std::string command = "/usr/bin/python3 '" + py.string() + "' '" + file.string() + "'";
  FILE* out = popen(command.c_str(), "r");
  if (!out) return -1;
  double ms = -1;
  int keys = 0;
  if (std::fscanf(out, "%lf %d %d", &ms, sections, &keys) != 3) ms = -1;
  pclose(out);
  return ms;
}

int BenchProfile(HANDLE printer, const std::filesystem::path& root) {
  CMediator mediator(&DriverMediatorServices());
  mediator.Init(printer);
  DevmodeBuffer d;
  GetCurrentOrDefaultDevmode(printer, d.Public(), d.PrivateBytes(), &mediator);
  UIContext* context = CreateUIContext(printer, printer, d.Public(), d.PrivateBytes(), &mediator);
  if (!context) {
    std::fprintf(stderr, "no user-interface context\n");
    return 1;
  }
  CDriverProfileHandler profile;
  const std::u16string path = u"C:\\Users\\tester\\bench.gps";
  auto t0 = Clock::now();
  const int saved = profile.SaveProfile(context, path);
  const double save = Ms(Clock::now() - t0);
  t0 = Clock::now();
  profile.LoadProfile(path, context);
  const double load = Ms(Clock::now() - t0);
  FreeUIContext(context);
  const std::filesystem::path host = root / "drive_c" / "Users" / "tester" / "bench.gps";
  int sections = 0;
  const double python = PythonRead(host, &sections);
  std::printf("profile of %d sections (%zu bytes), saved: %d\n", sections,
              static_cast<std::size_t>(std::filesystem::file_size(host)), saved);
  std::printf("profile save:                  %8.2f ms\n", save);
  std::printf("profile load:                  %8.2f ms\n", load);
  std::printf("configparser read (python3):   %8.2f ms\n", python);
  std::printf("ratio save / configparser:     %8.2f\n", save / python);
  std::printf("ratio load / configparser:     %8.2f\n", load / python);
  return saved ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  char tmpl[] = "/tmp/bench-preview-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::filesystem::path dir = tmpl;
  setenv("MFP_SYSTEM_ROOT", (dir / "root").c_str(), 1);
  setenv("MFP_USER", "tester", 1);
  plat::ResetSystemRoot();
  plat::EnsureUserProfile(u"tester");
  modelgen::ModelDesc desc;
  std::string error;
  if (!modelgen::ParseModel(ProfileModelText(), desc, error)) {
    std::fprintf(stderr, "model: %s\n", error.c_str());
    return 1;
  }
  std::vector<BYTE> model;
  for (auto b : modelgen::Encode(desc)) model.push_back(b);
  drvtest::Pieces pieces;
  pieces.model = false;
  mfptest::PrinterBuilder b = drvtest::ContextPrinter(pieces, u"Bench");
  b.DependentFile(u"prndrvuc.bin", mfptest::FileContent::Bytes(model));
  int rc = 1;
  HANDLE printer = nullptr;
  std::u16string name = u"Bench";
  if (b.Install() == ERROR_SUCCESS && OpenPrinterW(name.data(), &printer, nullptr)) {
    const std::u16string library = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\prnres.dll";
    if (HMODULE prnres = LoadLibraryW(library.c_str())) {
      BenchComposition(prnres, rounds);
      FreeLibrary(prnres);
      rc = BenchProfile(printer, dir / "root");
    } else {
      std::fprintf(stderr, "the resource library did not load\n");
    }
    ClosePrinter(printer);
  } else {
    std::fprintf(stderr, "the bench printer could not be installed\n");
  }
  plat::ResetSystemRoot();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return rc;
}
