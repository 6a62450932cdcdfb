// Any 4,088 bytes through the device-mode checks and repairs. The input is a whole device
// mode (shorter inputs are zero-filled, longer ones cut). What must hold:
//   - the checks and repairs never read or write outside the two parts;
//   - after RepairPublicDevmode every repaired field is in its range;
//   - a device mode that fails a check is replaced by the factory default, which passes both;
//   - saving and restoring the cover papers gives the private part back unchanged;
//   - the snapshot append never writes past the 300-byte area.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "prndriver/devmode.h"
#include "prnengine/mediator.h"
#include "prndriver/mediator_services.h"
#include "prnhandlers/driver_defaults.h"

namespace {

// Mediator services that reach nothing outside the process: no printer, no files.
class FuzzServices : public CDriverMediatorServices {
 public:
  std::u16string FindDriverFile(HANDLE, std::u16string_view) override { return {}; }
  LANGID GetUserDefaultLangID() override { return 0x0409; }
  void ShowMessage(std::u16string_view) override {}
};

CMediator& Mediator() {
  static FuzzServices services;
  static CMediator* mediator = [] {
    auto* m = new CMediator(&services);
    m->Init(nullptr);
    DEVMODEW* dm = DriverDefaults(m)->devmode.Public();
    dm->dmDeviceName[0] = u'F';
    dm->dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_SCALE | DM_COPIES | DM_DEFAULTSOURCE | DM_COLLATE | DM_COLOR;
    dm->dmOrientation = 1;
    dm->dmPaperSize = 9;
    dm->dmCopies = 1;
    dm->dmDefaultSource = 7;
    dm->dmCollate = 0;
    dm->dmColor = 1;
    dm->dmScale = 100;
    dm->dmPrintQuality = 600;
    return m;
  }();
  return *mediator;
}

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CMediator& m = Mediator();
  DevmodeBuffer b;
  std::memcpy(b.bytes.data(), data, size < kDevmodeSize ? size : kDevmodeSize);
  DEVMODEW* dm = b.Public();
  BYTE* priv = b.PrivateBytes();

  // The private part's own helpers on whatever it holds.
  {
    DevmodeBuffer before = b;
    BYTE save[kCoverSaveSize] = {};
    SaveCoverPapers(priv, save);
    RestoreCoverPapers(priv, save);
    Require(std::memcmp(before.bytes.data(), b.bytes.data(), kDevmodeSize) == 0);
    // The snapshot area as a text: appending never passes its end.
    PrivateDevmode pd(priv);
    BYTE after_snapshot = priv[PrivateDevmode::kControlSnapshot + kControlSnapshotSize];
    char* snapshot = reinterpret_cast<char*>(pd.ControlSnapshot().data());
    AppendDecimal(snapshot, kControlSnapshotSize, static_cast<int>(pd.Checksum()));
    Require(priv[PrivateDevmode::kControlSnapshot + kControlSnapshotSize] == after_snapshot);
    std::memcpy(priv, before.PrivateBytes(), kPrivateDevmodeSize);
  }

  int public_ok = ValidatePublicDevmode(dm, &m);
  int private_ok = ValidatePrivateDevmode(nullptr, priv);
  if (private_ok) {
    CheckDevmodeDriverName(nullptr, dm, priv);
    UpdatePrivateChecksum(priv);
  }

  Require(RepairPublicDevmode(dm, &m) == 1);
  Require(dm->dmSize == kPublicDevmodeSize && dm->dmDriverExtra == kPrivateDevmodeSize);
  Require(dm->dmCollate >= -1 && dm->dmCollate <= 1);
  Require(dm->dmColor >= -1 && dm->dmColor <= 2);
  Require(dm->dmCopies >= 1 && dm->dmCopies <= 999);
  Require(dm->dmDefaultSource >= -1);
  Require(dm->dmOrientation >= 1 && dm->dmOrientation <= 2);
  Require(dm->dmScale >= -1 && dm->dmPrintQuality >= 1);
  Require(dm->dmDeviceName[CCHDEVICENAME - 1] == 0);
  Require(dm->dmPaperSize >= 0 && !(dm->dmPaperSize >= 119 && dm->dmPaperSize <= 256));

  // The entry points' way out: a failing part is replaced by the factory default.
  if (!public_ok || !private_ok) {
    const DevmodeBuffer& def = DriverDefaults(&m)->devmode;
    if (!public_ok) std::memcpy(dm, def.Public(), kPublicDevmodeSize);
    if (!private_ok) {
      std::memcpy(priv, def.PrivateBytes(), kPrivateDevmodeSize);
      UpdatePrivateChecksum(priv);
    }
  }
  Require(ValidatePublicDevmode(dm, &m) == 1);
  Require(ValidatePrivateDevmode(nullptr, priv) == 1);
  return 0;
}
