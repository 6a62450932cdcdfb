// The test application's side of the protocol.
#include "twainapp.h"

#include <cmath>
#include <cstring>

#include <win/libloaderapi.h>
#include <win/memoryapi.h>
#include <win/synchapi.h>
#include <win/sysinfoapi.h>

namespace twainapp {
namespace {

// Reads one container item as a double, which holds every 32-bit value exactly. Items may be
// unaligned, hence the copies. For TWTY_FIX32, Whole is signed and Frac always adds: 2 and 32768
// give 2.5, while -2 and 32768 give -1.5. Types without a case are read as 32-bit unsigned.
double Decode(const TW_UINT8* p, TW_UINT16 type) {
  switch (type) {
    case TWTY_INT8: return static_cast<TW_INT8>(*p);
    case TWTY_UINT8: return *p;
    case TWTY_INT16: {
      TW_INT16 v;
      std::memcpy(&v, p, 2);
      return v;
    }
    case TWTY_UINT16:
    case TWTY_BOOL: {
      TW_UINT16 v;
      std::memcpy(&v, p, 2);
      return v;
    }
    case TWTY_INT32: {
      TW_INT32 v;
      std::memcpy(&v, p, 4);
      return v;
    }
    case TWTY_FIX32: {
      TW_FIX32 v;
      std::memcpy(&v, p, 4);
      return v.Whole + v.Frac / 65536.0;
    }
    default: {
      TW_UINT32 v;
      std::memcpy(&v, p, 4);
      return v;
    }
  }
}

LRESULT CALLBACK ParentProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

}  // namespace

std::string MessageName(TW_UINT16 msg) {
  switch (msg) {
    case MSG_NULL: return "MSG_NULL";
    case MSG_XFERREADY: return "MSG_XFERREADY";
    case MSG_CLOSEDSREQ: return "MSG_CLOSEDSREQ";
    case MSG_CLOSEDSOK: return "MSG_CLOSEDSOK";
    default: return "MSG_" + std::to_string(msg);
  }
}

// Prepares the identity sent with every call and a window that is never shown but serves as parent
// for the manager and the source. Nothing is loaded until OpenManager.
Application::Application(TW_UINT16 protocol_major, TW_UINT16 protocol_minor) {
  app_.Version.MajorNum = 1;
  app_.Version.Language = 13;
  app_.Version.Country = 1;
  std::strcpy(app_.Version.Info, "1.0");
  app_.ProtocolMajor = protocol_major;
  app_.ProtocolMinor = protocol_minor;
  app_.SupportedGroups = DG_CONTROL | DG_IMAGE;
  std::strcpy(app_.Manufacturer, "Test");
  std::strcpy(app_.ProductFamily, "Test");
  std::strcpy(app_.ProductName, "twainapp");
  WNDCLASSW wc{};
  wc.lpfnWndProc = &ParentProc;
  wc.lpszClassName = u"TwainAppParent";
  // The result is not checked: a second Application in the process finds the class already
  // registered, and the window is created by class name anyway.
  RegisterClassW(&wc);
  parent_ = CreateWindowExW(0, u"TwainAppParent", u"twainapp", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                            nullptr, nullptr);
  // Registering the same string yields the same message number for everyone, which lets RunEvents
  // recognise what a source posts to the parent window.
  source_message_ = RegisterWindowMessageW(TWAIN_SOURCE_MESSAGE_NAME);
}

// Undoes the steps in reverse, as the protocol's states are nested: disable, close the source,
// close the manager. The library goes after the last use of entry_, which points into it, and the
// window after everything that was given it as parent.
Application::~Application() {
  if (enabled_) Disable();
  if (source_open_) CloseSource();
  if (manager_open_) CloseManager();
  if (manager_) FreeLibrary(manager_);
  if (parent_) DestroyWindow(parent_);
}

// The condition is taken from condition_, so it must be updated before a failed call is logged.
void Application::Log(const std::string& what, TW_UINT16 rc) {
  std::string line = what + " -> " + std::to_string(rc);
  if (rc == TWRC_FAILURE) line += " (condition " + std::to_string(condition_) + ")";
  log_.push_back(line);
}

// A library that is already loaded is reused, so opening again after CloseManager does not load it
// twice.
bool Application::OpenManager() {
  if (!manager_) manager_ = LoadLibraryW(u"TWAIN_32.DLL");
  if (!manager_) return false;
  entry_ = reinterpret_cast<DSMENTRYPROC>(GetProcAddress(manager_, "DSM_Entry"));
  if (!entry_) return false;
  // The operation takes the address of a window handle, so a local copy is passed and parent_
  // cannot be altered.
  HWND parent = parent_;
  const TW_UINT16 rc = entry_(&app_, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parent);
  Log("OPENDSM", rc);
  manager_open_ = rc == TWRC_SUCCESS;
  return manager_open_;
}

TW_UINT16 Application::CloseManager() {
  HWND parent = parent_;
  const TW_UINT16 rc = entry_(&app_, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parent);
  Log("CLOSEDSM", rc);
  if (rc == TWRC_SUCCESS) manager_open_ = false;
  return rc;
}

// Walks the manager's list until a call returns something other than success. That last code is
// the one logged, so a complete walk normally shows the end-of-list code instead of 0.
std::vector<TW_IDENTITY> Application::Sources() {
  std::vector<TW_IDENTITY> out;
  TW_IDENTITY id{};
  TW_UINT16 rc = entry_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &id);
  while (rc == TWRC_SUCCESS) {
    out.push_back(id);
    rc = entry_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &id);
  }
  Log("IDENTITY GETFIRST/GETNEXT", rc);
  return out;
}

// Only the product name is filled in; the manager finds the source by it and completes source_,
// which later calls use as their destination. The zeroed record and the reduced length keep a long
// name terminated.
TW_UINT16 Application::OpenSource(const std::string& product_name) {
  source_ = TW_IDENTITY{};
  std::strncpy(source_.ProductName, product_name.c_str(), sizeof(source_.ProductName) - 1);
  const TW_UINT16 rc = entry_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source_);
  condition_ = 0;
  if (rc == TWRC_FAILURE) {
    TW_STATUS status{};
    // The source did not open, so the status is asked of the manager, with no destination.
    entry_(&app_, nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
    condition_ = status.ConditionCode;
  }
  Log("OPENDS " + product_name, rc);
  source_open_ = rc == TWRC_SUCCESS;
  return rc;
}

TW_UINT16 Application::CloseSource() {
  const TW_UINT16 rc = Call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source_, "CLOSEDS");
  if (rc == TWRC_SUCCESS) source_open_ = false;
  return rc;
}

// Uses entry_ directly, since Call asks for the status after a failure and the two would otherwise
// call each other.
TW_UINT16 Application::AskStatus() {
  TW_STATUS status{};
  entry_(&app_, source_open_ ? &source_ : nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
  return status.ConditionCode;
}

// The common path for operations after the source is opened: it addresses the source, or the
// manager when none is open, and fetches the condition right after a failure, before another call
// can change it. The log shows the triplet in decimal, so a successful close reads "CLOSEDS
// 1/3/1026 -> 0".
TW_UINT16 Application::Call(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data, const char* what) {
  const TW_UINT16 rc = entry_(&app_, source_open_ ? &source_ : nullptr, dg, dat, msg, data);
  condition_ = rc == TWRC_FAILURE ? AskStatus() : 0;
  Log(std::string(what) + " " + std::to_string(dg) + "/" + std::to_string(dat) + "/" + std::to_string(msg), rc);
  return rc;
}

// Sends one capability message and unpacks the container that comes back. Without a container, out
// is left as it was. The answered_id pointer may be null; otherwise it receives the capability
// number as it stands after the call.
TW_UINT16 Application::Capability(TW_UINT16 msg, TW_UINT16 cap, CapReply* out, TW_UINT16* answered_id) {
  // Keeps the low 16 bits of the don't-care value, as the container type field is that wide.
  TW_CAPABILITY c{cap, static_cast<TW_UINT16>(TWON_DONTCARE32 & 0xffff), nullptr};
  const TW_UINT16 rc = Call(DG_CONTROL, DAT_CAPABILITY, msg, &c, "CAPABILITY");
  if (answered_id) *answered_id = c.Cap;
  if (!c.hContainer) return rc;
  *out = CapReply{};
  out->container = c.ConType;
  const auto* p = static_cast<const TW_UINT8*>(GlobalLock(c.hContainer));
  const SIZE_T size = GlobalSize(c.hContainer);
  switch (c.ConType) {
    case TWON_ONEVALUE: {
      const auto* v = reinterpret_cast<const TW_ONEVALUE*>(p);
      out->type = v->ItemType;
      // Copied out of the packed record first, so that a plain address can be passed on. Narrow
      // types are decoded from its first bytes, which are the low ones on a little-endian machine.
      TW_UINT32 item = v->Item;
      out->items.push_back(Decode(reinterpret_cast<const TW_UINT8*>(&item), v->ItemType));
      break;
    }
    case TWON_ARRAY:
    case TWON_ENUMERATION: {
      const bool en = c.ConType == TWON_ENUMERATION;
      const std::size_t head = en ? sizeof(TW_ENUMERATION) : sizeof(TW_ARRAY);
      TW_UINT16 type;
      TW_UINT32 n;
      // Arrays and enumerations both begin with a 16-bit item type followed directly by a 32-bit
      // count, so these two reads serve both.
      std::memcpy(&type, p, 2);
      std::memcpy(&n, p + 2, 4);
      out->type = type;
      if (en) {
        const auto* e = reinterpret_cast<const TW_ENUMERATION*>(p);
        out->current_index = e->CurrentIndex;
        out->default_index = e->DefaultIndex;
      }
      const std::size_t item = TWItemSize(type);
      // Stops at the end of the block even if the count claims more: with 2-byte items and 5 bytes
      // after the header, two are read.
      for (TW_UINT32 i = 0; i < n && head + (i + 1) * item <= size; ++i)
        out->items.push_back(Decode(p + head + i * item, type));
      break;
    }
    case TWON_RANGE: {
      const auto* r = reinterpret_cast<const TW_RANGE*>(p);
      out->type = r->ItemType;
      // This order is what callers index by: minimum, maximum, step, default, current.
      for (TW_UINT32 v : {r->MinValue, r->MaxValue, r->StepSize, r->DefaultValue, r->CurrentValue})
        out->items.push_back(Decode(reinterpret_cast<const TW_UINT8*>(&v), r->ItemType));
      break;
    }
    default: break;
  }
  GlobalUnlock(c.hContainer);
  // A returned container belongs to the application, which must free it. The items have been
  // copied out by now.
  GlobalFree(c.hContainer);
  return rc;
}

// For a set operation the application owns the container on both sides of the call, so it is freed
// here whatever the answer was.
TW_UINT16 Application::SetOneValue(TW_UINT16 cap, TW_UINT16 type, TW_UINT32 item) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(TW_ONEVALUE));
  auto* v = static_cast<TW_ONEVALUE*>(GlobalLock(h));
  v->ItemType = type;
  v->Item = item;
  GlobalUnlock(h);
  TW_CAPABILITY c{cap, TWON_ONEVALUE, h};
  const TW_UINT16 rc = Call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &c, "CAPABILITY SET");
  GlobalFree(h);
  return rc;
}

// Rounds to the nearest 1/65536 and splits the bits: 1.5 becomes 98304, so Whole 1 and Frac 32768.
// For -0.5 the value is -32768, giving Whole -1 and Frac 32768. Flooring after adding a half
// rounds negatives the same way.
TW_UINT16 Application::SetFix32(TW_UINT16 cap, double value) {
  const auto bits = static_cast<TW_UINT32>(static_cast<std::int32_t>(std::floor(value * 65536.0 + 0.5)));
  TW_FIX32 fix{static_cast<TW_INT16>(bits >> 16), static_cast<TW_UINT16>(bits & 0xffff)};
  TW_UINT32 item;
  std::memcpy(&item, &fix, 4);
  return SetOneValue(cap, TWTY_FIX32, item);
}

// Offers a single choice. The zeroed block leaves the current and default index at 0, which is
// that one item.
TW_UINT16 Application::SetEnumeration(TW_UINT16 cap, TW_UINT16 type, TW_UINT32 item) {
  const std::size_t size = TWItemSize(type);
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(TW_ENUMERATION) + size);
  auto* e = static_cast<TW_ENUMERATION*>(GlobalLock(h));
  e->ItemType = type;
  e->NumItems = 1;
  // Copies no more than the four bytes that item has, even for a wider item type.
  std::memcpy(TWItemList(e), &item, std::min<std::size_t>(size, 4));
  GlobalUnlock(h);
  TW_CAPABILITY c{cap, TWON_ENUMERATION, h};
  const TW_UINT16 rc = Call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &c, "CAPABILITY SET");
  GlobalFree(h);
  return rc;
}

// Only plain success counts as enabled, so a cancelled or failed request leaves nothing for the
// destructor to disable.
TW_UINT16 Application::Enable(bool show_ui) {
  TW_USERINTERFACE ui{static_cast<TW_BOOL>(show_ui), 0, parent_};
  const TW_UINT16 rc = Call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui, "ENABLEDS");
  enabled_ = rc == TWRC_SUCCESS;
  return rc;
}

// Opens the source's dialog for settings without starting a transfer, hence the user interface
// flag is fixed at 1.
TW_UINT16 Application::EnableUiOnly() {
  TW_USERINTERFACE ui{1, 0, parent_};
  return Call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDSUIONLY, &ui, "ENABLEDSUIONLY");
}

TW_UINT16 Application::Disable() {
  TW_USERINTERFACE ui{0, 0, parent_};
  const TW_UINT16 rc = Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui, "DISABLEDS");
  if (rc == TWRC_SUCCESS) enabled_ = false;
  return rc;
}

// Pumps messages for up to ms milliseconds and collects what the source reports, in order. Reports
// arrive in two ways: as the answer to a message offered to the source, or as the registered
// message posted to the parent window. With stop_at_first it returns after the first report; with
// ms 0 it returns at once with nothing.
std::vector<TW_UINT16> Application::RunEvents(DWORD ms, bool stop_at_first) {
  std::vector<TW_UINT16> seen;
  const ULONGLONG end = GetTickCount64() + ms;
  while (GetTickCount64() < end) {
    MSG msg;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // Once nothing waits, ask the source whether it has something to say.
      if (source_open_) {
        // An empty message addressed to the parent gives the source a chance to report when no
        // real message would carry it.
        MSG none{};
        none.hwnd = parent_;
        TW_EVENT event{&none, MSG_NULL};
        const TW_UINT16 rc = entry_(&app_, &source_, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
        if (rc == TWRC_DSEVENT && event.TWMessage != MSG_NULL) {
          seen.push_back(event.TWMessage);
          if (stop_at_first) break;
        }
      }
      Sleep(5);
      continue;
    }
    if (source_open_) {
      TW_EVENT event{&msg, MSG_NULL};
      // The source must see each message before it is dispatched. TWRC_DSEVENT means it has
      // handled the message, so dispatching it here as well would process it twice.
      const TW_UINT16 rc = entry_(&app_, &source_, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
      if (rc == TWRC_DSEVENT) {
        if (event.TWMessage != MSG_NULL) {
          seen.push_back(event.TWMessage);
          if (stop_at_first) break;
        }
        continue;
      }
    }
    if (msg.message == source_message_ && msg.hwnd == parent_) {
      // In this form the report itself travels in wParam.
      seen.push_back(static_cast<TW_UINT16>(msg.wParam));
      if (stop_at_first) break;
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return seen;
}

TW_UINT16 Application::ImageInfo(TW_IMAGEINFO* info) {
  return Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, info, "IMAGEINFO");
}

// The image arrives as a global memory block that the application must free, so it is copied and
// released here. The copy has the size of the block, which can be larger than the image. Without a
// block, dib is untouched.
TW_UINT16 Application::NativeTransfer(std::vector<BYTE>* dib) {
  TW_HANDLE handle = nullptr;
  const TW_UINT16 rc = Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle, "IMAGENATIVEXFER");
  if (handle) {
    const SIZE_T size = GlobalSize(handle);
    const auto* p = static_cast<const BYTE*>(GlobalLock(handle));
    dib->assign(p, p + size);
    GlobalUnlock(handle);
    GlobalFree(handle);
  }
  return rc;
}

// Collects an image strip by strip. A length of 0 takes the buffer size the source prefers. If a
// later strip fails, that code is returned and the strips gathered so far stay in out.
TW_UINT16 Application::MemoryTransfer(MemoryImage* out, TW_UINT32 length, bool app_owns) {
  TW_SETUPMEMXFER setup{};
  TW_UINT16 rc = Call(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup, "SETUPMEMXFER");
  if (rc != TWRC_SUCCESS) return rc;
  if (length == 0) length = setup.Preferred;
  std::vector<BYTE> buffer(length);
  *out = MemoryImage{};
  // The bound ends the loop with TWRC_FAILURE if a source never reports the image as done.
  for (int guard = 0; guard < 1000000; ++guard) {
    TW_IMAGEMEMXFER x{};
    // Either the application lends its buffer, or the source supplies the memory and sets TheMem,
    // which is why the data is read through x.Memory below.
    x.Memory.Flags = app_owns ? (TWMF_APPOWNS | TWMF_POINTER) : 0;
    x.Memory.Length = length;
    x.Memory.TheMem = app_owns ? buffer.data() : nullptr;
    rc = Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x, "IMAGEMEMXFER");
    if (rc != TWRC_SUCCESS && rc != TWRC_XFERDONE) return rc;
    // Runs before the end check because the call that answers TWRC_XFERDONE also delivers the last
    // strip.
    if (x.BytesWritten) {
      out->bytes_per_row = x.BytesPerRow;
      out->columns = x.Columns;
      out->rows_per_call.push_back(TW_UINT32{x.Rows});  // a copy: the record is packed
      const auto* p = static_cast<const BYTE*>(x.Memory.TheMem);
      out->bytes.insert(out->bytes.end(), p, p + x.BytesWritten);
    }
    if (rc == TWRC_XFERDONE) return rc;
  }
  return TWRC_FAILURE;
}

TW_UINT16 Application::SetFileName(const std::string& name) {
  TW_SETUPFILEXFER setup{};
  // The zeroed record and the reduced length keep a long name cut but terminated.
  std::strncpy(setup.FileName, name.c_str(), sizeof(setup.FileName) - 1);
  setup.Format = TWFF_BMP;
  return Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup, "SETUPFILEXFER");
}

TW_UINT16 Application::FileTransfer() { return Call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr, "IMAGEFILEXFER"); }

// Acknowledges the current image, which the protocol requires after each transfer. The count tells
// how many are still pending; 0 means there is nothing more to fetch.
TW_UINT16 Application::EndTransfer(TW_UINT16* count) {
  TW_PENDINGXFERS p{};
  const TW_UINT16 rc = Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &p, "ENDXFER");
  *count = p.Count;
  return rc;
}

// Discards all pending images, where EndTransfer finishes only the current one.
TW_UINT16 Application::ResetTransfers(TW_UINT16* count) {
  TW_PENDINGXFERS p{};
  const TW_UINT16 rc = Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &p, "PENDINGXFERS RESET");
  *count = p.Count;
  return rc;
}

}  // namespace twainapp
