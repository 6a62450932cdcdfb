// The print dialog as the print system drives a print-dialog extension, for tests, the demo
// and the pdehost program: opens the bundle folder, finds the factory for the extension type,
// makes the instance and asks it for the extension interface, then drives the entry table on a
// user pane of a dialog window of its own; and acts as a person on the pane.
#pragma once
#include <PrintCore/PMPrintingDialogExtensions.h>

#include <string>
#include <utility>
#include <vector>

namespace mactest {

class PrintDialog {
 public:
  // The dialog window's content size and the parent pane's bounds in it.
  explicit PrintDialog(std::string bundleFolder, Rect parentPane = {10, 10, 290, 530},
                       SInt16 width = 540, SInt16 height = 300);
  ~PrintDialog();  // Terminate and Release when still due, then closes the dialog
  PrintDialog(const PrintDialog&) = delete;
  PrintDialog& operator=(const PrintDialog&) = delete;

  // Bundle, factory, instance and interface: noErr, or the first step that failed as -1 (no
  // bundle), -2 (no factory), -3 (no instance), -4 (no interface).
  OSStatus Load();
  OSStatus Prologue();
  OSStatus Initialize(PMPrintSession session);
  OSStatus Sync(PMPrintSession session, bool reinitialize);
  // The summary's titles and values; both arrays released.
  OSStatus Summary(std::vector<std::pair<std::string, std::string>>& lines);
  OSStatus Open();
  OSStatus Close();
  OSStatus Terminate(OSStatus status = noErr);
  void Release();
  // Load, Prologue, Initialize, Open.
  OSStatus Show(PMPrintSession session);

  // A person's actions on the pane.
  ControlRef Control(SInt32 id) const;
  // A key into a field; answers whether it got through (nobody swallowed it).
  bool Key(SInt32 field, unsigned char character, bool repeat = false);
  void Type(SInt32 field, const std::string& text);
  void Select(SInt32 field, SInt16 start, SInt16 end);
  std::string Text(SInt32 field) const;
  // A pop-up choice: the value, then the command event.
  void Choose(SInt32 popup, SInt32 item);
  // One turn of the run loop; answers how many timers fired.
  int Turn();

  // The pane as a PNG picture (a schematic).
  bool SavePicture(const std::string& path) const;

  CFBundleRef bundle = nullptr;
  IUnknownVTbl** instance = nullptr;
  PlugInIntf* pde = nullptr;
  PMPDEContext context = nullptr;
  OSType creator = 0;
  std::string kind, title;
  UInt32 maxH = 0, maxV = 0;
  PMPDEFlags flags = 0;
  WindowRef dialog = nullptr;
  ControlRef parentPane = nullptr;

 private:
  std::string folder_;
  bool terminated_ = false;
};

// Draws the window's controls into a PNG (frames, labels, texts; disabled controls grey).
bool SaveWindowPicture(WindowRef window, const std::string& path);

}  // namespace mactest
