// A TWAIN application for tests and the demo, written from the application's side of the
// protocol: it opens the source manager "TWAIN_32.DLL" under a hidden parent window, opens a
// source by name, negotiates through typed calls that decode and free every container, enables
// the source and runs a bounded event loop offering each message to the source first, transfers
// natively, in memory or by file, and logs every call (with the status after a failure).
#pragma once

#include <string>
#include <vector>

#include <win/twain.h>
#include <win/winuser.h>

namespace twainapp {

// A capability's reply, decoded. FIX32 items as doubles; for a range: minimum, maximum,
// step, default, current.
struct CapReply {
  TW_UINT16 container = 0;
  TW_UINT16 type = 0;
  std::vector<double> items;
  TW_UINT32 current_index = 0;
  TW_UINT32 default_index = 0;
};

// A picture received in memory buffers: rows top first as the source wrote them.
struct MemoryImage {
  TW_UINT32 bytes_per_row = 0;
  TW_UINT32 columns = 0;
  std::vector<TW_UINT32> rows_per_call;
  std::vector<BYTE> bytes;
};

class Application {
 public:
  explicit Application(TW_UINT16 protocol_major = 1, TW_UINT16 protocol_minor = 9);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  TW_IDENTITY& identity() { return app_; }
  TW_IDENTITY& source() { return source_; }
  HWND parent() const { return parent_; }
  const std::vector<std::string>& log() const { return log_; }

  bool OpenManager();
  TW_UINT16 CloseManager();
  std::vector<TW_IDENTITY> Sources();
  TW_UINT16 OpenSource(const std::string& product_name);
  TW_UINT16 CloseSource();

  // Any triplet to the open source (or to the manager when no source is open); after a
  // failure the status is asked and kept.
  TW_UINT16 Call(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data, const char* what = "");
  TW_UINT16 Condition() const { return condition_; }
  // STATUS GET of the source, asked now.
  TW_UINT16 AskStatus();

  TW_UINT16 Capability(TW_UINT16 msg, TW_UINT16 cap, CapReply* out, TW_UINT16* answered_id = nullptr);
  TW_UINT16 SetOneValue(TW_UINT16 cap, TW_UINT16 type, TW_UINT32 item);
  TW_UINT16 SetFix32(TW_UINT16 cap, double value);
  TW_UINT16 SetEnumeration(TW_UINT16 cap, TW_UINT16 type, TW_UINT32 item);

  TW_UINT16 Enable(bool show_ui = true);
  TW_UINT16 EnableUiOnly();
  TW_UINT16 Disable();
  // Runs the message loop for at most `ms`, offering each message to the source; returns the
  // source's messages (from PROCESSEVENT and from the manager's posted message), in order.
  std::vector<TW_UINT16> RunEvents(DWORD ms, bool stop_at_first = true);

  TW_UINT16 ImageInfo(TW_IMAGEINFO* info);
  TW_UINT16 NativeTransfer(std::vector<BYTE>* dib);
  // Memory transfer of one picture with buffers of `length` (0: the preferred size),
  // owned by the application or left to the source.
  TW_UINT16 MemoryTransfer(MemoryImage* out, TW_UINT32 length = 0, bool app_owns = true);
  TW_UINT16 SetFileName(const std::string& name);
  TW_UINT16 FileTransfer();
  TW_UINT16 EndTransfer(TW_UINT16* count);
  TW_UINT16 ResetTransfers(TW_UINT16* count);

 private:
  void Log(const std::string& what, TW_UINT16 rc);
  TW_IDENTITY app_{};
  TW_IDENTITY source_{};
  HWND parent_ = nullptr;
  HMODULE manager_ = nullptr;
  DSMENTRYPROC entry_ = nullptr;
  bool manager_open_ = false;
  bool source_open_ = false;
  bool enabled_ = false;
  TW_UINT16 condition_ = 0;
  UINT source_message_ = 0;
  std::vector<std::string> log_;
};

std::string MessageName(TW_UINT16 msg);

}  // namespace twainapp
