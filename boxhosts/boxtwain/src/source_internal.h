// The data source's module-wide state, shared by its entry, capabilities and transfer.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <win/wingdi.h>
#include <win/winuser.h>

#include "boxtwain/source.h"

namespace boxtwain {

// The operations behind the dispatch table's rows.
enum class Op {
  CapGet,
  CapGetCurrent,
  CapGetDefault,
  CapQuerySupport,
  CapSet,
  CapReset,
  IdentityGet,
  OpenDs,
  CloseDs,
  ProcessEvent,
  EndXfer,
  PendingGet,
  PendingReset,
  FileXferSet,
  FileXferGet,
  MemXferGet,
  StatusGet,
  EnableDs,
  EnableDsUiOnly,
  DisableDs,
  XferGroupGet,
  CustomGet,
  CustomSet,
  LayoutGet,
  LayoutGetDefault,
  LayoutSet,
  LayoutReset,
  ImageInfoGet,
  NativeXferGet,
  MemoryXferGet,
  FileImageXferGet,
  BadProtocol,
};

// The operations of source states 4 and 5; the transfer state's object replaces some.
class StateObject {
 public:
  virtual ~StateObject() = default;
  virtual TW_UINT16 Run(Op op, TW_MEMREF data);
};

class TransferState;

struct Source {
  int state = 4;
  int open = 0;
  TW_IDENTITY application{};
  TW_IDENTITY identity{};
  TW_UINT16 condition = 0;
  BYTE close_request = 0;
  BYTE delete_after = 0;
  StateObject* objects[2] = {nullptr, nullptr};
  TransferState* transfer = nullptr;
  HMODULE language = nullptr;
  HANDLE mutex = nullptr;
  HINSTANCE module = nullptr;
  std::u16string folder;  // the source's own folder, with a final backslash
  BrowserCalls calls;
  TW_IMAGELAYOUT layout{}, default_layout{};
};
extern Source g_source;

// Sends `message` to the application through the source manager.
void SendToApplication(TW_UINT16 message);
// A text of the language library, loaded from the source's folder for this text.
std::u16string LanguageText(UINT id);
void ShowLanguageError(HWND owner, UINT text_id);
// An identity text in the ANSI code page, cut at a character to keep its zero in 34 bytes.
void StoreIdentityText(char (&field)[34], const char16_t* text);

// --- Capabilities ---
void FillCapabilities();
void ClearCapabilities();
TW_UINT16 CapabilityOperation(TW_UINT16 message, TW_CAPABILITY* cap);
// The transfer count's current value (-1: all pages).
int TransferCount();
// The pixel type and bit depth of the image being transferred.
void SetImageKind(int bit_count);
// FIX32 from and to the 32-bit floats the table keeps.
TW_FIX32 ToFix32(float value);
float FromFix32(TW_FIX32 value);

// --- Transfer (the state-6 object) ---
class TransferState : public StateObject {
 public:
  TransferState();
  ~TransferState() override;
  bool Valid() const { return abort_event_ != nullptr; }
  TW_UINT16 Run(Op op, TW_MEMREF data) override;

  void ResetTransferState();
  bool PrepareNextImage();
  void CloseTransferWindow();
  void EndTransfers();
  void CancelTransfer();
  void ClearCancel() { cancelled_ = 0; }
  bool ProgressMessage(MSG* msg);  // the event check of state 6
  void SetUpMemory(TW_SETUPMEMXFER* out) const;
  bool SetFileName(const TW_SETUPFILEXFER* in);
  // The progress dialog's Cancel.
  void OnCancel();
  HWND Dialog() const { return dialog_; }

 private:
  void LoadCurrentImage();
  bool FetchPage();
  bool AcceptImage(HGLOBAL fetched);
  void FreeImage();
  void UnlockIfLocked();
  TW_UINT16 ImageInfo(TW_IMAGEINFO* out);
  TW_UINT16 NativeTransfer(TW_HANDLE* out);
  TW_UINT16 MemoryTransfer(TW_IMAGEMEMXFER* out);
  TW_UINT16 FileTransfer();
  TW_UINT16 EndTransfer(TW_PENDINGXFERS* out);
  TW_UINT16 ResetTransfers(TW_PENDINGXFERS* out);
  TW_UINT16 CancelAnswer();
  bool CreateProgressDialog();
  void AdvancePage(int percent);
  void CompletePage();
  void StepBarToEnd();
  void SetPathText(const std::u16string& head, const std::u16string& tail);

  BITMAPINFOHEADER header_{};
  std::uint32_t image_bytes_ = 0;
  HANDLE worker_ = nullptr;
  int transfer_ended_ = 0;
  std::atomic<int> cancelled_{0};
  int locked_ = 0;
  int image_ready_ = 0;
  int handed_over_ = 0;
  std::uint32_t rows_delivered_ = 0;
  std::uint32_t page_index_ = 1;

  HWND dialog_ = nullptr;
  bool series_open_ = false;  // from the first page of a series to its window's close
  std::atomic<HGLOBAL> image_{nullptr};
  std::uint32_t pixel_offset_ = 0;  // from the block's start
  std::uint32_t colours_ = 0;
  std::uint32_t row_bytes_ = 0;
  SelectedPageNode* page_ = nullptr;
  HANDLE abort_event_ = nullptr;
  std::string file_name_;
  TW_SETUPMEMXFER buffers_{3000, 7000, 5000};
  TW_IMAGEINFO info_{};
  int pending_ = -1;              // pages still to go in this series (-1: all)
  std::vector<BYTE> own_buffer_;  // a memory transfer's buffer when the application gave none

  // The progress dialog's state.
  std::uint32_t chosen_count_ = 0;
  int page_progress_ = 0;
  std::uint64_t bar_ = 0;
  std::u16string head_, tail_;
  friend INT_PTR CALLBACK ProgressProc(HWND, UINT, WPARAM, LPARAM);
};

}  // namespace boxtwain
