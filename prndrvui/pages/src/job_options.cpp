// The print modes a device offers, the scheduled time, the device's boxes and the box password
// check, over the settings engine and the support libraries.
#include "prnpages/job_options.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "plat/codepage.h"
#include "plat/unicode.h"
#include "prndriver/devmode.h"
#include "prndriver/printer.h"
#include "prndriver/uicontext.h"
#include "prndriver/utilities.h"
#include "prnengine/mediator.h"
#include "prnengine/model.h"
#include "prnengine/neighbours.h"
#include "prnengine/state.h"
#include "prnengine/state_store.h"
#include "prnengine/table.h"
#include "prndriver/mediator_services.h"
#include "win/fileapi.h"
#include "win/libloaderapi.h"
#include "win/memoryapi.h"
#include "win/winnls.h"

namespace {

// One box of the device-query library's list (64-bit layout: 144 bytes).
struct BoxNode {
  char number[64];
  char name[68];
  BoxNode* next;
};
// The nodes are filled by a separately built library, so the layout must match exactly: 64 + 68 =
// 132 bytes of text, 4 bytes of padding to align the pointer at 136, and 8 for the pointer give
// 144. A 32-bit build stops here.
static_assert(sizeof(BoxNode) == 144);

using GetBoxInfoFn = int (*)(const char* printer, int family, BoxNode** first, HANDLE handle);
using CheckBoxPasswordFn = int (*)(const char* printer, const char* family, const char* box, const char* password,
                                   char* output, HANDLE handle);
using PickerFn = std::int32_t (*)(char16_t* display, char16_t* stamp);

// Counts the terminator, so at most 49 characters of a stamp are kept.
constexpr std::size_t kStampField = 50;

// `text` in `code_page`, cut to `max_bytes` at a character's boundary (never half a
// double-byte character at the end).
std::string ToCodePage(std::u16string_view text, UINT code_page, std::size_t max_bytes) {
  // A failed conversion gives an empty string, which callers can't tell from empty input.
  return plat::CutAtCharacter(code_page, plat::EncodeCodePage(code_page, text).value_or(std::string()), max_bytes);
}

CPalDataLayer* Layer(UIContext* c) { return c && c->Mediator ? c->Mediator->GetDataLayer() : nullptr; }

std::u16string ModelCode(UIContext* c) {
  CPalDataLayer* layer = Layer(c);
  return layer ? layer->GetMiscPrinterInfo().GetModelCode() : std::u16string();
}

// A support library of the driver files, loaded with its own folder as the current directory
// (restored right after the load) and freed when the object goes.
class SupportLibrary {
 public:
  SupportLibrary(HANDLE printer, const std::u16string& name) {
    // An early return leaves module_ null. Export then gives null and the destructor does nothing,
    // so callers need only test the exported function.
    if (name.empty()) return;
    WCHAR path[260] = {};
    // The size is passed in bytes (260 * 2 = 520), not in characters.
    if (!FindDriverFile(printer, name.c_str(), path, sizeof path)) return;
    const std::u16string full(plat::U16View(path));
    const std::size_t slash = full.find_last_of(u"\\/");
    WCHAR previous[260] = {};
    const DWORD had = GetCurrentDirectoryW(260, previous);
    if (slash != std::u16string::npos) SetCurrentDirectoryW(full.substr(0, slash).c_str());
    module_ = LoadLibraryW(path);
    // GetCurrentDirectoryW returns 0 on failure and the needed size when the buffer is too small,
    // so only 1 to 259 mean that previous holds a complete path.
    if (had > 0 && had < 260) SetCurrentDirectoryW(previous);
  }
  ~SupportLibrary() {
    if (module_) FreeLibrary(module_);
  }
  // A copy would free the same module a second time.
  SupportLibrary(const SupportLibrary&) = delete;
  SupportLibrary& operator=(const SupportLibrary&) = delete;
  template <typename Fn>
  Fn Export(const char* name) const {
    // Nothing checks the cast, so Fn must match the export's real signature. The pointer is valid
    // only while this object lives, because the destructor may unload the code behind it.
    return module_ ? reinterpret_cast<Fn>(GetProcAddress(module_, name)) : nullptr;
  }

 private:
  HMODULE module_ = nullptr;
};

std::u16string AccountingDll(UIContext* c) {
  CPalDataLayer* layer = Layer(c);
  return layer ? layer->GetPrinterFileInfo().GetAccountingDll() : std::u16string();
}

// Frees every node of a chain once, the trailing empty node included.
void FreeChain(BoxNode* node) {
  while (node) {
    // The link is read before the node is freed, as the node's memory can't be used afterwards.
    // GlobalFree requires that the nodes came from GlobalAlloc.
    BoxNode* next = node->next;
    GlobalFree(node);
    node = next;
  }
}

}  // namespace

// Drops codes below 0x20 and 0x7F without putting anything in their place, so "A", tab, "B"
// becomes "AB".
std::u16string WithoutControlCharacters(std::u16string_view text) {
  std::u16string out;
  for (char16_t ch : text)
    if (ch >= 0x20 && ch != 0x7F) out.push_back(ch);
  return out;
}

// The search for the terminator ends at size, so a completely filled field is taken whole without
// reading past it.
std::u16string AnsiFieldText(const char* field, std::size_t size) {
  return plat::FromAnsi(std::string_view(field, std::find(field, field + size, '\0') - field));
}

std::u16string FieldText(const char16_t* field, std::size_t size) {
  return std::u16string(field, std::find(field, field + size, u'\0'));
}

// Zeroes the whole field first, so nothing of a longer earlier text remains, then copies at most
// size - 1 characters to keep a terminator. A size of 0 writes nothing.
void SetField(char16_t* field, std::size_t size, std::u16string_view text) {
  std::fill(field, field + size, u'\0');
  if (size) std::copy_n(text.data(), std::min(text.size(), size - 1), field);
}

// Marks the mode '0' in the print mode state and moves the selection if it was on that mode. The
// text has one leading character and then one per model value: '1' for available, '2' for
// selected. With modes 1, 2, 3 and the text "E211", removing mode 1 gives "E011" and then "E021".
// The result is 1 even when nothing could be changed.
int RemovePrintMode(CMediator* m, int mode) {
  if (!m) return 1;
  const std::u16string id = DecimalText(kPrintModeControl);
  CObserver* o = m->FindObserver(id);
  CState* s = m->GetState(id);
  CPalControlInfo* info = m->GetDataLayer() ? m->GetDataLayer()->GetControlInfo(id) : nullptr;
  if (!o || !s || !info) return 1;
  std::u16string text = s->Value();
  // Value i sits at text[i + 1] because of the leading character; the length test skips values
  // that the text has no place for.
  for (std::size_t i = 0; i < info->values.size(); ++i)
    if (ParseDecimal(info->values[i].value) == mode && i + 1 < text.size()) text[i + 1] = u'0';
  // No '2' left means the selected mode was removed. The first '1' takes over, or position 1 if no
  // mode is available, so that one mode stays selected. The search starts at 1 to pass over the
  // leading character.
  if (text.find(u'2', 1) == std::u16string::npos && text.size() > 1) {
    const std::size_t available = text.find(u'1', 1);
    text[available == std::u16string::npos ? 1 : available] = u'2';
  }
  s->SetValue(text);
  // Passes the changed state to the observer, so that it doesn't go on working with the old
  // selection.
  o->Update(s, 0);
  return 1;
}

// Returns 1 only when the library answered and its data was marked valid. Modes are only taken
// away here, so a later call doesn't bring back one removed earlier.
int ApplyPrintModeAvailability(UIContext* c) {
  if (!c || !c->Mediator) return 0;
  HMODULE library = nullptr;
  if (!OpenDeviceOptionsXml(c->Printer, &library, c->Mediator) || !library) return 0;
  int result = 0;
  if (auto value = reinterpret_cast<XmlGetValueFn>(GetProcAddress(library, "fnGetXmlVal"))) {
    // A zero answer removes a mode, so the mode keys count only once Valid has given something
    // other than zero.
    if (value(u"Valid") != 0) {
      static constexpr struct {
        const char16_t* key;
        int mode;
      } kModes[] = {{u"RadNormal", 1}, {u"RadScheduled", 2}, {u"RadPrivate", 3},
                    {u"RadProof", 4},  {u"RadOverlay", 9},   {u"RadStashfold", 5}};
      for (const auto& k : kModes)
        if (value(k.key) == 0) RemovePrintMode(c->Mediator, k.mode);
      result = 1;
    }
  }
  // Must come after the last use of value, which points into this library.
  FreeLibrary(library);
  return result;
}

// Returns 0 when the data layer or a buffer is missing, -1 when the picker can't be loaded, and
// otherwise the picker's own result. Both buffers must hold 256 characters, since they are cleared
// and terminated at that size.
int PickScheduleTime(UIContext* c, WCHAR* display, WCHAR* stamp) {
  CPalDataLayer* layer = Layer(c);
  if (!layer || !display || !stamp) return 0;
  SupportLibrary library(c->Printer, layer->GetPrinterFileInfo().GetDateTimeDll());
  auto pick = library.Export<PickerFn>("DateTimePickerPrinter");
  if (!pick) return -1;
  std::fill(display, display + 256, u'\0');
  std::fill(stamp, stamp + 256, u'\0');
  const int result = pick(display, stamp);
  display[255] = stamp[255] = 0;
  // Cut to 49 characters here, so the context's copy and the private devmode receive the same
  // text.
  const std::u16string chosen = FieldText(stamp, 256).substr(0, kStampField - 1);
  if (JobSettings* job = c->JobSettings.get()) job->PrintMode = 2;
  SetField(c->ScheduleTimeCopy, kStampField, chosen);
  if (c->PrivateDevmode) PrivateDevmode(c->PrivateDevmode).ScheduleTime().Set(chosen);
  // An empty display text leaves the earlier one in place.
  if (display[0]) SetField(c->ScheduleDisplayText, 256, FieldText(display, 256));
  if (c->Mediator) c->Mediator->NotifyPreview(nullptr);
  return result;
}

// The buffers aren't cleared first: if the library or its export is missing they keep what the
// caller put in, so the caller must initialise them.
void CallGetCurrTime(UIContext* c, WCHAR* display, WCHAR* stamp) {
  CPalDataLayer* layer = Layer(c);
  if (!layer || !display || !stamp) return;
  SupportLibrary library(c->Printer, layer->GetPrinterFileInfo().GetDateTimeDll());
  if (auto now = library.Export<PickerFn>("GetCurrTime")) {
    now(display, stamp);
    display[255] = stamp[255] = 0;
  }
}

// A failed first check returns 0 with the caller's list untouched; later failures return 0 with it
// emptied. A result of 1 may still come with an empty list.
int ReadDeviceBoxes(UIContext* c, std::vector<DeviceBox>* boxes) {
  if (!c || !boxes || !IsNetworkPort(c->Printer)) return 0;
  boxes->clear();
  SupportLibrary library(c->Printer, AccountingDll(c));
  auto get = library.Export<GetBoxInfoFn>("GetBoxInfo");
  if (!get) return 0;
  const std::string printer = ToCodePage(plat::U16View(c->PrinterName), CP_OEMCP, 255);
  BoxNode* first = nullptr;
  const int count = get(printer.c_str(), ParseDecimal(ModelCode(c)), &first, c->Printer);
  // A negative count is a failure, but some nodes may already be linked, so the chain is freed
  // here too.
  if (count < 0) {
    FreeChain(first);
    return 0;
  }
  int i = 0;
  // Stops at the count or at the end of the chain, whichever comes first. With a count of 2 and
  // three nodes, the trailing empty node isn't listed.
  for (BoxNode* n = first; n && i < count; n = n->next, ++i) {
    // The texts are copied into strings, so the list stays valid after the chain is freed and the
    // library unloaded.
    DeviceBox box;
    box.number = WithoutControlCharacters(AnsiFieldText(n->number, sizeof n->number));
    box.name = WithoutControlCharacters(AnsiFieldText(n->name, sizeof n->name));
    boxes->push_back(std::move(box));
  }
  FreeChain(first);
  return 1;
}

// Number and name must both match, so a renamed box is no longer found. Without a match the public
// box string is shown, and the result is still 1; 0 means the text was left alone.
int LookUpSelectedBox(UIContext* c) {
  std::vector<DeviceBox> boxes;
  if (!ReadDeviceBoxes(c, &boxes) || boxes.empty()) return 0;
  std::u16string number, name;
  if (const JobSettings* job = c->JobSettings.get()) {
    number = FieldText(job->BoxNumber, std::size(job->BoxNumber));
    name = AnsiFieldText(job->BoxName, sizeof job->BoxName);
  }
  auto hit = std::find_if(boxes.begin(), boxes.end(),
                          [&](const DeviceBox& b) { return b.number == number && b.name == name; });
  std::fill(std::begin(c->BoxNameText), std::end(c->BoxNameText), u'\0');
  // Number "12" and name "Sales" give "12:Sales", cut to 255 characters.
  if (hit != boxes.end()) SetField(c->BoxNameText, 256, hit->number + u":" + hit->name);
  else c->LoadString(kPublicBoxString, c->BoxNameText, 256);
  return 1;
}

// Returns 0 to go on, 1 when the library's check gives 1, 2 for a password of 1 to 4 characters, 3
// without a context and -1 when the check couldn't be made.
int VerifyJobBoxPassword(UIContext* c) {
  if (!c) return 3;
  JobSettings* job = c->JobSettings.get();
  const std::u16string password = job ? FieldText(job->BoxPassword, std::size(job->BoxPassword)) : std::u16string();
  // Comes before the port test, so the minimum length holds for local printers too. An empty
  // password passes on to the later steps.
  if (!password.empty() && password.size() < 5) return 2;
  if (!IsNetworkPort(c->Printer)) return 0;
  if (!c->DeviceInfo || c->DeviceInfo->info.SnmpEnabled == 0 || !Layer(c) || !job) return -1;
  SupportLibrary library(c->Printer, AccountingDll(c));
  auto check = library.Export<CheckBoxPasswordFn>("CheckBoxPassword");
  if (!check) return -1;
  const std::string family = ToCodePage(ModelCode(c), CP_ACP, 5);
  // Only the first three characters of the box number are sent: "0123" goes out as "012".
  const std::string box = ToCodePage(FieldText(job->BoxNumber, std::size(job->BoxNumber)).substr(0, 3), CP_OEMCP, 3);
  std::string typed = ToCodePage(password, CP_ACP, 9);
  char accepted[10] = {};
  const int r = check(nullptr, family.c_str(), box.c_str(), typed.c_str(), accepted, c->Printer);
  // Overwrites this copy of the password as soon as the call has returned, which is why typed
  // isn't const.
  std::fill(typed.begin(), typed.end(), '\0');
  // Guarantees a terminator even if the library used all ten bytes, leaving at most nine
  // characters.
  accepted[9] = 0;
  if (r == -1) return -1;
  if (r == 1) return 1;
  // The library fills the buffer only with a password entered again in its own dialog; a
  // password the device took as typed stays as it is.
  const std::u16string clean = WithoutControlCharacters(AnsiFieldText(accepted, sizeof accepted)).substr(0, 9);
  if (r == 0 && !clean.empty()) {
    SetField(job->BoxPassword, std::size(job->BoxPassword), clean);
    // DriverBlock points kDriverBlockOffset into the private devmode, so the subtraction leads
    // back to its start. Job settings and devmode are set together so that they hold the same
    // password.
    if (c->DriverBlock) PrivateDevmode(c->DriverBlock - kDriverBlockOffset).BoxPassword().Set(clean, 9);
  }
  std::memset(accepted, 0, sizeof accepted);
  return 0;
}
