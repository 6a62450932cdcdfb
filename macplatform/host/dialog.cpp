/*
 * Plays the host's side of a print dialog: it loads an extension bundle as a CFPlugIn, obtains its
 * interface and makes the interface's calls against a window created here. Show goes through Load,
 * Prologue, Initialize and Open in that order, because Load supplies pde and Prologue the context
 * that the later calls pass on. Once it is open, the helpers act as the user, finding controls by
 * id to type, select and choose, or reading the stored text directly. The destructor ends the
 * extension before the window and the bundle go.
 */
#include <mactesting/controls.h>
#include <mactesting/pdehost.h>

#include "cf/object.h"
#include "hitoolbox/views.h"

namespace mactest {

PrintDialog::PrintDialog(std::string folder, Rect pane, SInt16 width, SInt16 height) : folder_(std::move(folder)) {
  // The window's place is offset by 40 both ways, but pane is in content coordinates and needs no
  // such offset.
  Rect content{40, 40, static_cast<SInt16>(40 + height), static_cast<SInt16>(40 + width)};
  CreateNewWindow(0, 0, &content, &dialog);
  dialog->title = u"Print";
  CreateUserPaneControl(dialog, &pane, 0, &parentPane);
}

// The order matters: Terminate needs the interface and the window's controls, and the bundle goes
// last because the calls before it run its code. Terminate is left out when Prologue gave no
// context or it has already been called.
PrintDialog::~PrintDialog() {
  if (pde && context && !terminated_) Terminate();
  Release();
  DisposeWindow(dialog);
  if (bundle) CFRelease(bundle);
}

// Distinct codes tell where loading stopped: -1 no bundle, -2 no factory for the printer type, -3
// no instance, -4 no interface. What was obtained before a failure stays in the members for the
// destructor.
OSStatus PrintDialog::Load() {
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(folder_.data()),
                                                         static_cast<CFIndex>(folder_.size()), true);
  bundle = CFBundleCreate(nullptr, url);
  CFRelease(url);
  if (!bundle) return -1;
  CFUUIDRef type = CFUUIDCreateFromString(nullptr, CFSTR(kPMPDEPrinterTypeIDStr));
  CFArrayRef factories = CFPlugInFindFactoriesForPlugInType(type);
  OSStatus r = CFArrayGetCount(factories) > 0 ? noErr : -2;
  if (r == noErr) {
    // The array owns the factory id, so the instance is created before the array is released.
    auto factory = static_cast<CFUUIDRef>(CFArrayGetValueAtIndex(factories, 0));
    instance = static_cast<IUnknownVTbl**>(CFPlugInInstanceCreate(nullptr, factory, type));
    if (!instance) r = -3;
  }
  CFRelease(factories);
  CFRelease(type);
  if (r != noErr) return r;
  CFUUIDRef iface = CFUUIDCreateFromString(nullptr, CFSTR(kPMPDEInterfaceIDStr));
  // Stays null if the query is refused, which becomes -4 below. A successful query adds a
  // reference of its own, so Release gives back both instance and pde.
  LPVOID obj = nullptr;
  (*instance)->QueryInterface(instance, CFUUIDGetUUIDBytes(iface), &obj);
  CFRelease(iface);
  pde = static_cast<PlugInIntf*>(obj);
  return pde ? noErr : -4;
}

OSStatus PrintDialog::Prologue() {
  CFStringRef k = nullptr, t = nullptr;
  OSStatus r = pde->vtable->Prologue(&context, &creator, &k, &t, &maxH, &maxV);
  // Both strings are copied into members and then released, whatever result Prologue returned.
  kind = k ? mactest::Text(k) : "";
  title = t ? mactest::Text(t) : "";
  if (k) CFRelease(k);
  if (t) CFRelease(t);
  return r;
}

OSStatus PrintDialog::Initialize(PMPrintSession s) {
  return pde->vtable->Initialize(context, &flags, nullptr, parentPane, s);
}

OSStatus PrintDialog::Sync(PMPrintSession s, bool reinit) { return pde->vtable->Sync(context, s, reinit); }

OSStatus PrintDialog::Summary(std::vector<std::pair<std::string, std::string>>& lines) {
  lines.clear();
  CFArrayRef titles = nullptr, values = nullptr;
  OSStatus r = pde->vtable->GetSummaryText(context, &titles, &values);
  for (CFIndex i = 0; i < CFArrayGetCount(titles); ++i) {
    lines.emplace_back(mactest::Text(static_cast<CFStringRef>(CFArrayGetValueAtIndex(titles, i))),
                       mactest::Text(static_cast<CFStringRef>(CFArrayGetValueAtIndex(values, i))));
  }
  if (titles) CFRelease(titles);
  if (values) CFRelease(values);
  return r;
}

OSStatus PrintDialog::Open() { return pde->vtable->Open(context); }
OSStatus PrintDialog::Close() { return pde->vtable->Close(context); }

OSStatus PrintDialog::Terminate(OSStatus status) {
  // Set before the call, whatever its result, so that the destructor does not terminate a second
  // time.
  terminated_ = true;
  OSStatus r = pde->vtable->Terminate(context, status);
  context = nullptr;
  return r;
}

// Pointers are nulled once released, so the destructor can call this again after a caller has.
void PrintDialog::Release() {
  if (instance) {
    (*instance)->Release(instance);
    instance = nullptr;
  }
  if (pde) {
    void* p = pde;
    pde->vtable->plugInHeader.Release(&p);
    pde = nullptr;
  }
}

// Stops at the first failure and returns its code; the destructor cleans up what was reached.
OSStatus PrintDialog::Show(PMPrintSession s) {
  OSStatus r = Load();
  if (r == noErr) r = Prologue();
  if (r == noErr) r = Initialize(s);
  if (r == noErr) r = Open();
  return r;
}

// Searches under the one signature 'ovk ' and gives null when the id is not found.
ControlRef PrintDialog::Control(SInt32 id) const {
  ControlID cid{'ovk ', id};
  ControlRef c = nullptr;
  GetControlByID(dialog, &cid, &c);
  return c;
}

// True when the answer was eventNotHandledErr, the result by which handlers decline an event.
bool PrintDialog::Key(SInt32 field, unsigned char ch, bool repeat) {
  return mac::TypeKey(Control(field), ch, repeat) == eventNotHandledErr;
}

void PrintDialog::Type(SInt32 field, const std::string& text) {
  // Sends one key per byte, so a character of several UTF-8 bytes arrives as several keys.
  for (unsigned char c : text) Key(field, c);
}

// SetControlData limits the range to the text, so 0 to 32767 selects all of a shorter text.
void PrintDialog::Select(SInt32 field, SInt16 start, SInt16 end) {
  ControlEditTextSelectionRec r{start, end};
  SetControlData(Control(field), kControlEntireControl, kControlEditTextSelectionTag, sizeof r, &r);
}

// A missing field and an empty one both give an empty string.
std::string PrintDialog::Text(SInt32 field) const {
  ControlRef c = Control(field);
  return c ? mac::ToUtf8(c->text) : std::string();
}

void PrintDialog::Choose(SInt32 popup, SInt32 item) {
  ControlRef c = Control(popup);
  // The value is stored first so that handlers of the command already see the new item. Storing it
  // sends no event, so the command is sent explicitly below.
  SetControl32BitValue(c, item);
  EventRef e = nullptr;
  CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, 0, 0, &e);
  SendEventToEventTarget(e, GetControlEventTarget(c));
  ReleaseEvent(e);
}

int PrintDialog::Turn() { return mactest::TurnRunLoop(); }

bool PrintDialog::SavePicture(const std::string& path) const { return SaveWindowPicture(dialog, path); }

}  // namespace mactest
