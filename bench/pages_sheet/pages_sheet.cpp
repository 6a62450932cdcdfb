// The document sheet of a printer with the demo's model, through the common property-sheet
// service as an application opens it:
//   build/bin/bench_pages_sheet
// Prints the time to the sheet's first page; per page of the sheet the tab it shows (by its
// page id, whichever tabs the build registers), the time to choose and render it and the
// WM_PAINT messages the rendering sent; then, in the Insert Pages dialog of the Paper Handling
// tab (two-sided printing turned on in the Finishing tab first), 50 single edits of a full table (each entry's page
// typed anew) beside the "2 Sides" cascade over a full table of consecutive pages (the first entry's style pushes the
// 49 after it), one run each, and the cascade's time over the 50 edits'. The printer lives in a system root of its own
// in a temporary folder, removed at the end.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../build_dir.h"
#include "modelgen/modelgen.h"
#include "mfptest/printer_builder.h"
#include "plat/sysroot.h"
#include "plat/testing/automation.h"
#include "plat/testing/gdi.h"
#include "plat/testing/machine.h"
#include "plat/testing/render.h"
#include "plat/testing/sysroot.h"
#include "plat/unicode.h"
#include "prndriver/devmode.h"
#include "prndriver/pages.h"
#include "prndriver/sheets.h"
#include "prndriver/uicontext.h"
#include "prnengine/mediator.h"
#include "prnengine/neighbours.h"
#include "prnpages/register.h"
#include "win/compstui.h"
#include "win/prsht.h"
#include "win/winspool.h"
#include "xpigen/xpigen.h"

namespace {

namespace ui = plat::automation;
using Clock = std::chrono::steady_clock;

constexpr int kFinishing = 153, kLayout = 1003, kTwoSided = 2124, kPaperHandling = 124, kInsertPagesDialog = 162,
              kEditButton = 2145, kPagesText = 18105;
constexpr int kPage = 2240, kStyle = 2248, kScroll = 2273, kRows = 8, kEntries = 50;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

bool ModelBytes(std::vector<BYTE>& out) {
  std::ifstream in(BENCH_PAGES_MODEL);
  std::stringstream text;
  text << in.rdbuf();
  modelgen::ModelDesc desc;
  std::string error;
  if (!in.good() || !modelgen::ParseModel(text.str(), desc, error)) {
    std::fprintf(stderr, "model %s: %s\n", BENCH_PAGES_MODEL, error.c_str());
    return false;
  }
  for (auto b : modelgen::Encode(desc)) out.push_back(b);
  return true;
}

mfptest::FileContent Library(const std::string& name) {
  return mfptest::FileContent::FromHost(mfptest::BuildDir() / "lib" / (name + ".so"));
}

// WM_PAINT messages received by the windows counted, each window's procedure wrapped while
// the counter lives.
class PaintCounter {
 public:
  explicit PaintCounter(HWND top) {
    Wrap(top);
    EnumChildWindows(
        top,
        [](HWND w, LPARAM self) {
          reinterpret_cast<PaintCounter*>(self)->Wrap(w);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(this));
  }
  ~PaintCounter() {
    for (const auto& [w, proc] : procs()) SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
    procs().clear();
  }
  static int paints() { return count(); }

 private:
  static std::map<HWND, WNDPROC>& procs() {
    static std::map<HWND, WNDPROC> p;
    return p;
  }
  static int& count() {
    static int n = 0;
    return n;
  }
  void Wrap(HWND w) {
    if (procs().count(w)) return;
    procs()[w] = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Proc)));
  }
  static LRESULT CALLBACK Proc(HWND w, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_PAINT) ++count();
    auto it = procs().find(w);
    return it == procs().end() ? DefWindowProcW(w, message, wparam, lparam)
                               : CallWindowProcW(it->second, w, message, wparam, lparam);
  }
};

// The tab shown on the sheet's current page: its index in the context's tab table, or -1.
int ShownTab(UIContext* c) {
  for (int t = 0; t < static_cast<int>(c->TabWindows.size()); ++t)
    if (c->TabWindows[t] && IsWindowVisible(c->TabWindows[t])) return t;
  return -1;
}

// "1, 2, 3, ..." (step 1) or "2, 4, 6, ..." (step 2): a Pages text of 50 entries.
std::u16string PagesText(int step) {
  std::u16string t;
  for (int e = 0; e < kEntries; ++e) t += (e ? u", " : u"") + plat::FromUtf8(std::to_string(step * (e + 1)));
  return t;
}

struct InsertTimes {
  double single_edits = 0, cascade = 0;
  std::u16string last_page;  // the last entry's page after the cascade
  bool ok = false;
};

void RunSheet(HANDLE printer, std::u16string name, InsertTimes& insert, std::string& error) {
  DevmodeBuffer out;
  DOCUMENTPROPERTYHEADER header{sizeof header,      0, printer, name.data(), nullptr, out.Public(), 4088,
                                DM_PROMPT | DM_COPY};
  ui::Session session([&](const std::string& why) {
    if (error.empty()) error = why;
  });
  const auto opened = Clock::now();
  ui::ExpectSheet(u"", [&](ui::SheetDriver& d) {
    std::printf("sheet opened:            %9.3f ms, %d pages\n", Ms(Clock::now() - opened), d.PageCount());
    auto* c = reinterpret_cast<UIContext*>(GetWindowLongPtrW(d.Page().hwnd(), DWLP_USER));
    if (!c) {
      error = "the sheet's first page holds no context";
      return;
    }
    int paper_page = -1, paper_tab = -1, finishing_page = -1, finishing_tab = -1;
    for (int i = 0; i < d.PageCount(); ++i) {
      const auto t0 = Clock::now();
      d.ChoosePage(i);
      const auto chosen = Clock::now();
      PaintCounter counter(d.hwnd());
      const int before = PaintCounter::paints();
      plat::Image picture;
      const bool rendered = plat::RenderWindow(d.hwnd(), &picture);
      const auto done = Clock::now();
      const int tab = ShownTab(c);
      const int id = tab >= 0 ? TabTemplate(tab) : 0;
      if (id == kPaperHandling) paper_page = i, paper_tab = tab;
      if (id == kFinishing) finishing_page = i, finishing_tab = tab;
      std::printf("  page %d, tab %3d %-18s choose %8.3f ms, render %8.3f ms, WM_PAINT %4d%s\n", i + 1, id,
                  plat::ToUtf8(d.PageTitle(i)).c_str(), Ms(chosen - t0), Ms(done - chosen),
                  PaintCounter::paints() - before, rendered ? "" : " (not rendered)");
    }
    if (paper_page < 0) {
      error = "no page shows the Paper Handling tab";
      return;
    }
    // "2 Sides" is offered only while the Finishing tab prints on both sides with a layout.
    if (finishing_page >= 0) {
      d.ChoosePage(finishing_page);
      ui::DialogDriver finishing(c->TabWindows[finishing_tab]);
      // The layout's second item (the demo's model forces two-sided printing with it): on the
      // tab when it shows the list, else through the page's handler.
      if (finishing.Items(kLayout).size() > 1) {
        finishing.Choose(kLayout, 1);
        if (finishing.CheckState(kTwoSided) != BST_CHECKED && finishing.Enabled(kTwoSided)) finishing.Click(kTwoSided);
      } else if (CInterfaceHandler* h = c->Mediator->GetInterfaceHandler(kFinishing)) {
        h->SetListValue(kLayout, 1);
        h->SetCheck(kTwoSided, 1);
      }
    }
    d.ChoosePage(paper_page);
    ui::DialogDriver tab(c->TabWindows[paper_tab]);
    // 50 single edits: the table 2, 4, ..., 100, each entry's page typed one lower, in view.
    tab.SetText(kPagesText, PagesText(2));
    session.ExpectDialog(kInsertPagesDialog, [&](ui::DialogDriver& g) {
      const auto t0 = Clock::now();
      for (int e = 0; e < kEntries; ++e) {
        if (e % kRows == 0) g.Scroll(kScroll, SB_THUMBPOSITION, e / kRows);
        g.SetText(kPage + e % kRows + 1, plat::FromUtf8(std::to_string(2 * e + 1)));
      }
      insert.single_edits = Ms(Clock::now() - t0);
      g.Cancel();
    });
    tab.Click(kEditButton);
    // The cascade: the table 1, 2, ..., 50; "2 Sides" on the first entry pushes every later one.
    tab.SetText(kPagesText, PagesText(1));
    session.ExpectDialog(kInsertPagesDialog, [&](ui::DialogDriver& g) {
      g.Scroll(kScroll, SB_THUMBPOSITION, 0);
      const auto t0 = Clock::now();
      g.Choose(kStyle + 1, u"2 Sides");
      insert.cascade = Ms(Clock::now() - t0);
      g.Scroll(kScroll, SB_THUMBPOSITION, (kEntries - 1) / kRows);
      insert.last_page = g.Text(kPage + (kEntries - 1) % kRows + 1);
      insert.ok = true;
      g.Cancel();
    });
    tab.Click(kEditButton);
    d.Cancel();
  });
  DWORD result = 0;
  CommonPropertySheetUIW(nullptr, DocumentPropertySheets, reinterpret_cast<LPARAM>(&header), &result);
}

}  // namespace

int main() {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("bench_pages_sheet_" + std::to_string(getpid()));
  std::filesystem::create_directories(root / "drive_c");
  setenv("MFP_SYSTEM_ROOT", root.c_str(), 1);
  setenv("MFP_USER", "tester", 1);
  plat::ResetSystemRoot();
  plat::SetMachineSetting("LCID", u"1033");
  RegisterPropertyPages();
  int rc = 1;
  std::vector<BYTE> model;
  if (ModelBytes(model)) {
    xpigen::Model xpi;
    xpi.fonts = {{u"Courier", 1, 0}};
    mfptest::PrinterBuilder b(u"Bench");
    b.Driver(u"Bench Driver")
        .DriverFile(u"prndrvui.dll")
        .DependentFile(u"prndrvuc.bin", mfptest::FileContent::Bytes(model))
        .DependentFile(u"prnres.dll", Library("prnres"))
        .DependentFile(u"dtpicker.dll", Library("dtpicker"))
        .DependentFile(u"prndrv.xpi", mfptest::FileContent::Bytes(xpigen::Write(xpi)))
        .HelpFile(u"prndrv.chm", mfptest::FileContent::Text("help"));
    HANDLE printer = nullptr;
    std::u16string name = u"Bench";
    if (b.Install() == ERROR_SUCCESS && OpenPrinterW(name.data(), &printer, nullptr)) {
      InsertTimes insert;
      std::string error;
      RunSheet(printer, name, insert, error);
      ClosePrinter(printer);
      if (!error.empty()) std::fprintf(stderr, "sheet: %s\n", error.c_str());
      if (insert.ok) {
        std::printf("Insert Pages, 50 single edits:   %9.3f ms\n", insert.single_edits);
        std::printf("Insert Pages, 2 Sides cascade:   %9.3f ms (last entry now \"%s\")\n", insert.cascade,
                    plat::ToUtf8(insert.last_page).c_str());
        std::printf("ratio cascade / 50 edits:        %9.2f\n", insert.cascade / insert.single_edits);
        rc = error.empty() ? 0 : 1;
      }
    } else {
      std::fprintf(stderr, "the bench printer could not be installed\n");
    }
  }
  plat::ResetSystemRoot();
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return rc;
}
