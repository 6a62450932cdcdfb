// Fixture of the Basic tab tests: a printer with the Basic model (tests/data/basic.model, text
// replacements allowed), the real resource library and support libraries, and its device
// records; the document sheet run through the common property-sheet service. Free of the
// class library and of the engine's model headers, so either kind of test can include it.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "model_bytes.h"
#include "others_fixture.h"

namespace basictest {

using namespace otherstest;
using ModelEdits = std::vector<std::pair<std::string, std::string>>;

inline mfptest::PrinterBuilder BasicPrinter(std::u16string name, const ModelEdits& edits) {
  return PagesPrinter(std::move(name), u"LPT1:", {},
                      drvtest::ModelBytesOfFile(std::string(PAGES_TEST_DATA) + "/basic.model", edits));
}

class BasicTest : public PagesTest {
 protected:
  // A printer of the Basic model; the device records with SNMP on or off and the 32-bit
  // values of the device configuration at their offsets.
  void Open(std::u16string name = u"P1", const ModelEdits& edits = {}, bool snmp = false,
            const std::vector<std::pair<std::size_t, std::int32_t>>& config = {}) {
    Install(BasicPrinter(std::move(name), edits));
    std::vector<BYTE> info(kDeviceInfoSize, 0);
    info[18] = snmp ? 1 : 0;
    info[20] = 1;  // the device keeps boxes
    SetData(u"DeviceInfo", info);
    std::vector<BYTE> record(kDeviceConfigSize, 0);
    for (const auto& [offset, value] : config) std::memcpy(record.data() + offset, &value, sizeof value);
    SetData(u"PrinterData", record);
  }
  // The document sheet on the printer's device mode with `edit` applied to its private part.
  LONG RunOn(const std::function<void(PrivateDevmode)>& edit, ui::SheetScript script) {
    Session();
    Devmode in;
    DOCUMENTPROPERTYHEADER copy{sizeof copy, 0, printer_, name_.data(), nullptr, in.Public(), 4088, DM_COPY};
    EXPECT_GT(DocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&copy)), 0);
    BYTE* private_part = in.bytes.data() + kPublicDevmodeSize;
    edit(PrivateDevmode(private_part));
    UpdatePrivateChecksum(private_part);
    header_ = {sizeof header_, 0,
               printer_,       name_.data(),
               in.Public(),    out_.Public(),
               4088,           DM_PROMPT | DM_COPY | DM_IN_BUFFER};
    ui::ExpectSheet(u"", std::move(script));
    DWORD r = 0;
    return CommonPropertySheetUIW(nullptr, DocumentPropertySheets, reinterpret_cast<LPARAM>(&header_), &r);
  }
  // The document sheet shown on its Basic page; `script` gets the context and the tab.
  LONG RunBasic(std::function<void(ui::SheetDriver&, UIContext*, ui::DialogDriver&)> script) {
    return Run([&, script](ui::SheetDriver& d) {
      UIContext* c = ContextOf(d);
      ASSERT_NE(nullptr, c);
      d.ChoosePage(u"Basic");
      ui::DialogDriver tab = Tab(c, 0);
      script(d, c, tab);
      if (d.IsOpen()) d.Cancel();
    });
  }
};

}  // namespace basictest
