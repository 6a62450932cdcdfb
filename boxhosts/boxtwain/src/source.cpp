// The data source's entry: the dispatch table, the state objects of states 4 and 5, open,
// close, enable and disable, the messages to the application, start-up and shut-down.
#include <cstring>

#include <plat/codepage.h>
#include <win/errhandlingapi.h>
#include <win/handleapi.h>
#include <win/libloaderapi.h>
#include <win/memoryapi.h>
#include <win/synchapi.h>
#include <win/winnls.h>
#include <win/winresource.h>
#include <win/winuser.h>

#include "source_internal.h"

namespace boxtwain {

// Takes each triplet from the application to the code that answers it and keeps the source's
// protocol state. TwainSourceEntry checks who is calling, looks the triplet up in kDispatch and
// runs the operation on the object for the current state: a plain StateObject in states 4 and 5,
// the TransferState in state 6. Enable moves from 4 through 5 to 6, and Close or a disable leads
// back to 4. All of this shares g_source, which is usable only between TwainSourceStart and
// TwainSourceStop. SendToApplication goes the other way, through the source manager.
Source g_source;

namespace {

// One line of the dispatch table: all three protocol numbers must match for `op` to be run.
struct Row {
  TW_UINT32 dg;
  TW_UINT16 dat;
  TW_UINT16 msg;
  Op op;
};

// Every triplet the source knows; any other succeeds and does nothing.
constexpr Row kDispatch[] = {
    {DG_CONTROL, DAT_CAPABILITY, MSG_GETDEFAULT, Op::CapGetDefault},
    {DG_CONTROL, DAT_CAPABILITY, MSG_QUERYSUPPORT, Op::CapQuerySupport},
    {DG_CONTROL, DAT_IDENTITY, MSG_GET, Op::IdentityGet},
    {DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, Op::OpenDs},
    {DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, Op::CloseDs},
    {DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, Op::ProcessEvent},
    {DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, Op::EndXfer},
    {DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, Op::PendingGet},
    {DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, Op::PendingReset},
    {DG_CONTROL, DAT_CAPABILITY, MSG_SET, Op::CapSet},
    {DG_CONTROL, DAT_CAPABILITY, MSG_GET, Op::CapGet},
    {DG_CONTROL, DAT_CAPABILITY, MSG_RESET, Op::CapReset},
    {DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, Op::CapGetCurrent},
    {DG_CONTROL, DAT_SETUPFILEXFER, MSG_GET, Op::FileXferGet},
    {DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, Op::FileXferSet},
    {DG_CONTROL, DAT_SETUPFILEXFER, MSG_RESET, Op::FileXferSet},
    {DG_CONTROL, DAT_SETUPFILEXFER, MSG_GETDEFAULT, Op::FileXferGet},
    {DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, Op::MemXferGet},
    {DG_CONTROL, DAT_STATUS, MSG_GET, Op::StatusGet},
    {DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, Op::EnableDs},
    {DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDSUIONLY, Op::EnableDsUiOnly},
    {DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, Op::DisableDs},
    {DG_CONTROL, DAT_XFERGROUP, MSG_GET, Op::XferGroupGet},
    {DG_IMAGE, DAT_CIECOLOR, MSG_GET, Op::BadProtocol},
    {DG_IMAGE, DAT_GRAYRESPONSE, MSG_SET, Op::BadProtocol},
    {DG_IMAGE, DAT_GRAYRESPONSE, MSG_RESET, Op::BadProtocol},
    {DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, Op::FileImageXferGet},
    {DG_IMAGE, DAT_IMAGEINFO, MSG_GET, Op::ImageInfoGet},
    {DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, Op::LayoutGet},
    {DG_IMAGE, DAT_IMAGELAYOUT, MSG_GETDEFAULT, Op::LayoutGetDefault},
    {DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, Op::LayoutSet},
    {DG_IMAGE, DAT_IMAGELAYOUT, MSG_RESET, Op::LayoutReset},
    {DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, Op::MemoryXferGet},
    {DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, Op::NativeXferGet},
    {DG_IMAGE, DAT_JPEGCOMPRESSION, MSG_GET, Op::BadProtocol},
    {DG_IMAGE, DAT_JPEGCOMPRESSION, MSG_GETDEFAULT, Op::BadProtocol},
    {DG_IMAGE, DAT_JPEGCOMPRESSION, MSG_SET, Op::BadProtocol},
    {DG_IMAGE, DAT_JPEGCOMPRESSION, MSG_RESET, Op::BadProtocol},
    {DG_IMAGE, DAT_PALETTE8, MSG_GET, Op::BadProtocol},
    {DG_IMAGE, DAT_PALETTE8, MSG_GETDEFAULT, Op::BadProtocol},
    {DG_IMAGE, DAT_PALETTE8, MSG_SET, Op::BadProtocol},
    {DG_IMAGE, DAT_PALETTE8, MSG_RESET, Op::BadProtocol},
    {DG_IMAGE, DAT_RGBRESPONSE, MSG_GET, Op::BadProtocol},
    {DG_IMAGE, DAT_RGBRESPONSE, MSG_RESET, Op::BadProtocol},
    {DG_AUDIO, DAT_AUDIOFILEXFER, MSG_GET, Op::BadProtocol},
    {DG_AUDIO, DAT_AUDIOINFO, MSG_GET, Op::BadProtocol},
    {DG_AUDIO, DAT_AUDIONATIVEXFER, MSG_GET, Op::BadProtocol},
    {DG_CONTROL, DAT_CUSTOMDSDATA, MSG_GET, Op::CustomGet},
    {DG_CONTROL, DAT_CUSTOMDSDATA, MSG_SET, Op::CustomSet},
};
// Guards against a row lost or added by accident; a deliberate change to the table has to change
// this number too.
static_assert(std::size(kDispatch) == 49);

// The code stored here is what the application gets when it follows the failure with a status
// query.
TW_UINT16 Fail(TW_UINT16 code) {
  g_source.condition = code;
  return TWRC_FAILURE;
}

// The identity before the language library's texts.
TW_IDENTITY BuiltInIdentity() {
  TW_IDENTITY id{};
  id.Version.MajorNum = 3;
  id.Version.MinorNum = 5;
  id.Version.Language = 13;
  id.Version.Country = 81;
  std::strcpy(id.Version.Info, "Version number");
  id.ProtocolMajor = 1;
  id.ProtocolMinor = 9;
  id.SupportedGroups = DG_CONTROL | DG_IMAGE;
  return id;
}

void FillField(char (&field)[34], UINT id) {
  WCHAR text[257] = {};
  // A missing text leaves the field as it was, so the built-in identity shows through.
  if (LoadStringW(g_source.language, id, text, 257) <= 0) return;
  StoreIdentityText(field, text);
}

}  // namespace

// The text in the ANSI code page, cut at a character's boundary to keep its zero.
void StoreIdentityText(char (&field)[34], const char16_t* text) {
  const UINT cp = GetACP();
  // The first call only measures. With length -1 the count includes the closing zero, which the
  // resize below removes again.
  const int n = WideCharToMultiByte(cp, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return;
  std::string bytes(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(cp, 0, text, -1, bytes.data(), n, nullptr, nullptr);
  bytes.resize(std::strlen(bytes.c_str()));
  // At most 33 bytes may remain, so that the 34th stays zero. In a double-byte code page a plain
  // cut at 33 would split the seventeenth character, as sixteen take 32 bytes.
  bytes = plat::CutAtCharacter(cp, bytes, sizeof(field) - 1);
  // Clearing the whole field both supplies the closing zero and removes the tail of a longer
  // earlier text.
  std::memset(field, 0, sizeof(field));
  std::memcpy(field, bytes.data(), bytes.size());
}

namespace {

TW_UINT16 Open(pTW_IDENTITY identity) {
  // One open at a time: a second one fails until Close has cleared the flag.
  if (g_source.open) return Fail(TWCC_MAXCONNECTIONS);
  if (!identity) return Fail(TWCC_BADVALUE);
  g_source.open = 1;
  // The manager passes the source's identity with the Id it has assigned. It is kept because
  // SendToApplication has to name the source by it.
  g_source.identity = *identity;
  return TWRC_SUCCESS;
}

// A close leaves the source ready for a new open by any application.
TW_UINT16 Close() {
  if (g_source.state == 6) {
    // A close in the middle of transfers is accepted and ends them first, whereas state 5 is
    // refused: there the application has to disable the source before closing it.
    g_source.transfer->EndTransfers();
  } else if (g_source.state == 5 || !g_source.open) {
    return Fail(TWCC_SEQERROR);
  }
  g_source.state = 4;
  g_source.open = 0;
  g_source.condition = 0;
  // Zeroing the Id is what lets TwainSourceEntry accept a different application next time.
  g_source.application = TW_IDENTITY{};
  g_source.close_request = 0;
  return TWRC_SUCCESS;
}

TW_UINT16 Enable() {
  if (g_source.state != 4) return Fail(TWCC_SEQERROR);
  // The state changes before the browser is called, so a second enable arriving during that call
  // is refused.
  g_source.state = 5;
  // Without a browser call the result is taken as 2, which is handled below like a cancel.
  const DWORD result = g_source.calls.ExportSharedLibrary ? g_source.calls.ExportSharedLibrary(1) : 2;
  g_source.delete_after = result == 6;
  if (result != 0 && result != 2) {
    // State left from an earlier session is reset before the first image is prepared, and the
    // application is told only if that image is ready.
    g_source.transfer->ResetTransferState();
    if (g_source.transfer->PrepareNextImage()) {
      // State 6 must be set before the message goes out, because the application may ask for the
      // image from within it and the entry picks its object by this state.
      g_source.state = 6;
      SendToApplication(MSG_XFERREADY);
      return TWRC_SUCCESS;
    }
  }
  g_source.condition = TWCC_OPERATIONERROR;
  // Sent while the state is still 5, so a disable issued from within the message is accepted.
  // State 4 follows in either case.
  SendToApplication(MSG_CLOSEDSREQ);
  g_source.state = 4;
  // Results 0 and 2 count as the user's cancel; reaching this line with another result means that
  // no image could be prepared, which is a failure.
  return result == 0 || result == 2 ? TWRC_CANCEL : TWRC_FAILURE;
}

}  // namespace

// Operations that read or write the application's structure refuse a null pointer with
// TWCC_BADVALUE before touching it. Success codes leave the condition at the 0 set by the entry.
TW_UINT16 StateObject::Run(Op op, TW_MEMREF data) {
  Source& s = g_source;
  switch (op) {
    case Op::CapGet:
      return data ? CapabilityOperation(MSG_GET, static_cast<TW_CAPABILITY*>(data)) : Fail(TWCC_BADVALUE);
    case Op::CapGetCurrent:
      return data ? CapabilityOperation(MSG_GETCURRENT, static_cast<TW_CAPABILITY*>(data)) : Fail(TWCC_BADVALUE);
    case Op::CapGetDefault:
      return data ? CapabilityOperation(MSG_GETDEFAULT, static_cast<TW_CAPABILITY*>(data)) : Fail(TWCC_BADVALUE);
    case Op::CapQuerySupport:
      return data ? CapabilityOperation(MSG_QUERYSUPPORT, static_cast<TW_CAPABILITY*>(data)) : Fail(TWCC_BADVALUE);
    case Op::CapSet:
      return data ? CapabilityOperation(MSG_SET, static_cast<TW_CAPABILITY*>(data)) : Fail(TWCC_BADVALUE);
    case Op::CapReset:
      return data ? CapabilityOperation(MSG_RESET, static_cast<TW_CAPABILITY*>(data)) : Fail(TWCC_BADVALUE);
    case Op::IdentityGet:
      if (!data) return Fail(TWCC_BADVALUE);
      *static_cast<pTW_IDENTITY>(data) = s.identity;
      return TWRC_SUCCESS;
    case Op::OpenDs: return Open(static_cast<pTW_IDENTITY>(data));
    case Op::CloseDs: return Close();
    case Op::ProcessEvent: {
      if (!data) return Fail(TWCC_BADVALUE);
      auto* event = static_cast<TW_EVENT*>(data);
      // The request is delivered once: the flag is cleared as the message is handed over, so the
      // next event reports MSG_NULL again.
      if (s.close_request) {
        s.close_request = 0;
        event->TWMessage = MSG_CLOSEDSREQ;
        return TWRC_DSEVENT;
      }
      event->TWMessage = MSG_NULL;
      return TWRC_NOTDSEVENT;
    }
    case Op::EndXfer: return Fail(TWCC_SEQERROR);
    case Op::PendingReset: s.close_request = 1; return Fail(TWCC_SEQERROR);
    case Op::PendingGet:
      if (!data) return Fail(TWCC_BADVALUE);
      // The count is unsigned in this structure, so a transfer count of -1 goes out as 65535, the
      // protocol's form for an unknown number.
      static_cast<TW_PENDINGXFERS*>(data)->Count = static_cast<TW_UINT16>(TransferCount());
      return TWRC_SUCCESS;
    case Op::FileXferSet:
      if (!data) return Fail(TWCC_BADVALUE);
      return s.transfer->SetFileName(static_cast<const TW_SETUPFILEXFER*>(data)) ? TW_UINT16(TWRC_SUCCESS)
                                                                                 : Fail(TWCC_BADVALUE);
    case Op::FileXferGet:
    case Op::CustomSet: return TWRC_SUCCESS;
    case Op::MemXferGet:
      if (!data) return Fail(TWCC_BADVALUE);
      s.transfer->SetUpMemory(static_cast<TW_SETUPMEMXFER*>(data));
      return TWRC_SUCCESS;
    case Op::StatusGet: {
      if (!data) return Fail(TWCC_BADVALUE);
      auto* status = static_cast<TW_STATUS*>(data);
      status->ConditionCode = s.condition;
      status->Reserved = 0;
      return TWRC_SUCCESS;
    }
    case Op::EnableDs: return Enable();
    case Op::EnableDsUiOnly:
      // No browser is opened here; the application is told at once that the dialog was accepted.
      // State 5 is set first, so that a disable sent in response is accepted.
      s.state = 5;
      SendToApplication(MSG_CLOSEDSOK);
      return TWRC_SUCCESS;
    case Op::DisableDs:
      if (s.state != 5) return Fail(TWCC_SEQERROR);
      s.state = 4;
      // A pending close request is dropped, so it cannot surface in the next session.
      s.close_request = 0;
      s.transfer->ClearCancel();
      return TWRC_SUCCESS;
    case Op::XferGroupGet:
      if (!data) return Fail(TWCC_BADVALUE);
      *static_cast<TW_UINT32*>(data) = DG_IMAGE;
      return TWRC_SUCCESS;
    case Op::CustomGet: {
      if (!data) return Fail(TWCC_BADVALUE);
      HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 6);
      if (!block) return Fail(TWCC_LOWMEMORY);
      auto* custom = static_cast<TW_CUSTOMDSDATA*>(data);
      // The length must equal the size allocated above. The zeroed block is handed over unlocked,
      // and freeing it is the application's task.
      custom->InfoLength = 6;
      custom->hData = block;
      return TWRC_SUCCESS;
    }
    case Op::LayoutGet:
    case Op::LayoutGetDefault:
      if (!data) return Fail(TWCC_BADVALUE);
      *static_cast<TW_IMAGELAYOUT*>(data) = op == Op::LayoutGet ? s.layout : s.default_layout;
      return TWRC_SUCCESS;
    case Op::LayoutSet:
    case Op::LayoutReset:
      // The layout can be changed only before the source is enabled. A reset does not use `data`,
      // so null is refused for the set alone.
      if (s.state != 4) return Fail(TWCC_SEQERROR);
      if (op == Op::LayoutReset) {
        s.layout = s.default_layout;
      } else {
        if (!data) return Fail(TWCC_BADVALUE);
        s.layout = *static_cast<const TW_IMAGELAYOUT*>(data);
      }
      return TWRC_SUCCESS;
    // This object serves the states before a transfer, where no image is ready yet, so asking for
    // one is a sequence error.
    case Op::ImageInfoGet:
    case Op::NativeXferGet:
    case Op::MemoryXferGet: return Fail(TWCC_SEQERROR);
    case Op::FileImageXferGet:
    case Op::BadProtocol: return Fail(TWCC_BADPROTOCOL);
  }
  return TWRC_SUCCESS;
}

// Calls the manager directly, so the application may call back into TwainSourceEntry before this
// returns; state must be set beforehand. The manager is loaded for each message and released
// again. If it cannot be found, the message is dropped silently.
void SendToApplication(TW_UINT16 message) {
  HMODULE manager = LoadLibraryW(u"TWAIN_32.DLL");
  if (!manager) return;
  if (auto entry = reinterpret_cast<DSMENTRYPROC>(GetProcAddress(manager, "DSM_Entry")))
    entry(&g_source.identity, &g_source.application, DG_CONTROL, DAT_NULL, message, nullptr);
  FreeLibrary(manager);
}

// Failures come back as readable English text instead of an empty string, so a caller can display
// the result without checking it. The library is opened and released on each call, independently
// of the handle kept in g_source.
std::u16string LanguageText(UINT id) {
  const std::u16string path = g_source.folder + u"boxlang.dll";
  HMODULE language = LoadLibraryW(path.c_str());
  if (!language) return u"Loading boxlang.dll is failed";
  WCHAR text[257] = {};
  const int n = LoadStringW(language, id, text, 257);
  FreeLibrary(language);
  if (n <= 0) return u"Error In Loading String";
  return std::u16string(text, static_cast<std::size_t>(n));
}

void ShowLanguageError(HWND owner, UINT text_id) {
  const std::u16string text = LanguageText(text_id), caption = LanguageText(355);
  MessageBoxW(owner, text.c_str(), caption.c_str(), MB_ICONSTOP);
}

}  // namespace boxtwain

using namespace boxtwain;

TW_UINT16 TwainSourceEntry(pTW_IDENTITY origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
  Source& s = g_source;
  // A null first object means the source is not started; then there is no state to run the triplet
  // in.
  if (!origin || !s.objects[0]) return TWRC_FAILURE;
  // While an application is connected, triplets from any other Id are refused. Before an open the
  // stored Id is 0 and the check lets everyone pass.
  if (s.application.Id != 0 && origin->Id != s.application.Id) {
    s.condition = TWCC_MAXCONNECTIONS;
    return TWRC_FAILURE;
  }
  const Row* row = nullptr;
  for (const Row& r : kDispatch)
    if (r.dg == dg && r.dat == dat && r.msg == msg) {
      row = &r;
      break;
    }
  if (!row) return TWRC_SUCCESS;
  // The integer division gives 0 for states 4 and 5 and 1 for state 6. A new state number would
  // need this mapping looked at again.
  StateObject* object = s.objects[s.state / 6];
  // The caller is remembered before the open runs, so the identity is in place for any message
  // sent later.
  if (s.application.Id == 0 && row->op == Op::OpenDs) s.application = *origin;
  // A status query must still see the code of the call before it, and window events can arrive in
  // between; clearing the code for these two would lose it.
  if (row->op != Op::ProcessEvent && row->op != Op::StatusGet) s.condition = 0;
  return object->Run(row->op, data);
}

int TwainSourceState() { return g_source.state; }

BOOL TwainSourceStart(HINSTANCE module, const BrowserCalls& calls) {
  Source& s = g_source;
  // A second start in the same process is refused, leaving the running source as it is.
  if (s.objects[0]) return FALSE;
  HANDLE mutex = CreateMutexW(nullptr, TRUE, u"ZKTWMutex");
  if (!mutex) return FALSE;
  // CreateMutexW also succeeds when the name exists, and only the last error shows the difference.
  // It must be read before another system call overwrites it.
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return FALSE;
  }
  auto* first = new StateObject();
  auto* transfer = new TransferState();
  // Everything that can make the start fail lies above the reset of g_source, so a failure here
  // has only these two objects and the mutex to undo.
  if (!transfer->Valid()) {
    delete transfer;
    delete first;
    CloseHandle(mutex);
    return FALSE;
  }
  s = Source{};
  s.mutex = mutex;
  s.objects[0] = first;
  s.objects[1] = transfer;
  s.transfer = transfer;
  s.module = module;
  s.calls = calls;
  WCHAR path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
  s.folder.assign(path, n);
  // The closing backslash stays, as LanguageText and the load below append the file name directly.
  s.folder.erase(s.folder.find_last_of(u'\\') + 1);
  s.identity = BuiltInIdentity();
  // The texts come from the source's own folder only.
  s.language = LoadLibraryW((s.folder + u"boxlang.dll").c_str());
  if (s.language) {
    FillField(s.identity.Version.Info, 83);
    FillField(s.identity.Manufacturer, 84);
    FillField(s.identity.ProductFamily, 81);
    FillField(s.identity.ProductName, 82);
  } else {
    // A missing language library does not stop the start: the source runs on with its built-in
    // identity texts.
    MessageBoxW(nullptr, u"Loading boxlang.dll is failed", u"Error", MB_OK);
  }
  // The pairs are whole and fraction: a frame from 0, 0 to 15, 22, followed by document 1, page 1,
  // frame 0. The default copy is what a layout reset restores.
  const TW_IMAGELAYOUT layout{{{0, 0}, {0, 0}, {15, 0}, {22, 0}}, 1, 1, 0};
  s.layout = s.default_layout = layout;
  FillCapabilities();
  return TRUE;
}

void TwainSourceStop() {
  Source& s = g_source;
  // Makes a stop without a start, or a second stop, do nothing, as the last line empties the
  // pointer.
  if (!s.objects[0]) return;
  // Transfers are ended first, while the transfer object and the browser calls still exist.
  if (s.state == 6) s.transfer->EndTransfers();
  ReleaseMutex(s.mutex);
  CloseHandle(s.mutex);
  if (s.language) FreeLibrary(s.language);
  ClearCapabilities();
  delete s.objects[1];
  delete s.objects[0];
  // Clears the deleted objects' pointers and the closed handles, so a later entry call fails
  // cleanly and a new start is possible.
  s = Source{};
}
