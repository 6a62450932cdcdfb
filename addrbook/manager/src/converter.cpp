// GetConverterSettings: the address-book file converter (template 1009) with the destination
// dialog CConvDestFileDlg, the progress window (1011) and the converter process.
#include "converter.h"

#include <cstdio>
#include <string>
#include <vector>

#include "abmanager/dialogs.h"
#include "afx/afxdlgs.h"
#include "dialogs.h"
#include "instance.h"
#include "plat/codepage.h"
#include "win/commctrl.h"
#include "win/commdlg.h"
#include "win/fileapi.h"
#include "win/handleapi.h"
#include "win/htmlhelp.h"
#include "win/processthreadsapi.h"
#include "win/synchapi.h"
#include "win/sysinfoapi.h"
#include "win/winnls.h"
#include "win/winresource.h"
#include "win/winuser.h"
#include "xmlvalue/xmlvalue.h"

namespace abmanager {

std::optional<std::string> ConverterCommandLine(const std::string& system_directory, const ConverterChoice& c) {
  std::string line = "java -jar \"" + system_directory + "\\abc.jar\" -i \"" + c.source + "\" -t " + c.input_kind +
                     " -o \"" + c.destination + "\" -T " + c.output_kind + " -v " + c.machine_type;
  // The fixed parts take 44 characters. With C:\Windows\system32 (19), two paths of 259 and the
  // kinds backup and restore (13), the line has 594 characters before the machine type is added.
  if (line.size() > kMaxConverterCommand) return std::nullopt;
  return line;
}

// The year is reduced to two digits and each field padded with zeros, so 7 March 2024 gives
// BACKUP_ADDR240307.tbf. That is 21 characters, well within the 32 of the buffer.
std::string ProposedBackupName() {
  SYSTEMTIME now{};
  GetSystemTime(&now);
  char name[32];
  std::snprintf(name, sizeof name, "BACKUP_ADDR%02u%02u%02u.tbf", now.wYear % 100u, now.wMonth, now.wDay);
  return name;
}

std::string BackupFolder(const std::string& path, const std::string& file_name) {
  std::size_t at = file_name.empty() ? std::string::npos : path.find(file_name);
  std::string folder = at == std::string::npos ? path : path.substr(0, at);
  if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  return folder.substr(0, 259);
}

namespace {

constexpr WORD kConverterTemplate = 1009, kProgressTemplate = 1011;
constexpr DWORD kHelpContext = 1007;
constexpr WORD kPicture = 1015;
constexpr int kSource = 1186, kSourceBrowse = 1189, kMachineType = 1190, kDestination = 1193, kDestinationBrowse = 1194,
              kHelp = 1182, kProgressText = 1197, kProgressClip = 1196;
constexpr WORD kClipResource = 1013;

// The machine types in list order: option in the settings file, display text, the J flag.
struct MachineType {
  const char16_t* option;
  UINT text;
  bool j_model;
};
constexpr MachineType kMachineTypes[] = {{u"HV-3310_V2.0.0orlater", 463, false},
                                         {u"HV-3310_Others", 464, false},
                                         {u"HV3320", 421, false},
                                         {u"HV3320EU", 419, false},
                                         {u"HV3310J", 418, true},
                                         {u"HV3320J", 420, true}};

// The dialog's state for one run. Paths and kinds stay empty until a browse succeeds, and the two
// CSV flags mean something only when the path beside them is not empty. The field count covers
// just the types enabled in the settings file, and default_position is 1-based, with 0 for no
// default.
struct ConverterDialog {
  Language* language = nullptr;
  HWND dialog = nullptr, progress = nullptr, help = nullptr;
  std::string source, destination, input_kind, output_kind;
  bool source_csv = false, destination_csv = false;
  int count = 0, default_position = 0;
  bool from_file = false, non_j = false;
};

// The destination dialog: while the ".tbf" filter is chosen the name field holds the proposed
// name and is read-only, so only the folder can be chosen; the CSV filter frees it.
class CConvDestFileDlg : public CFileDialog {
 public:
  // The proposed name is copied into proposed_ because FixName needs it again each time the filter
  // changes.
  CConvDestFileDlg(const char16_t* proposed, const char16_t* filter)
      : CFileDialog(FALSE, u"csv", proposed, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST, filter),
        proposed_(proposed) {}

 protected:
  void OnInitDone() override { FixName(true); }
  // Filter indexes start at 1, so 1 is the .tbf entry that Filter puts first. Changing the order
  // there would lock the name field for CSV instead.
  void OnTypeChange() override { FixName(m_ofn.nFilterIndex == 1); }

 private:
  void FixName(bool fixed) {
    // In an Explorer-style file dialog m_hWnd is a child of the real dialog, and the name field
    // belongs to that parent.
    HWND frame = ::GetParent(m_hWnd);
    ::SendMessageW(::GetDlgItem(frame, edt1), EM_SETREADONLY, fixed, 0);
    SetControlText(edt1, fixed ? proposed_.c_str() : u"");
  }
  std::u16string proposed_;
};

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}
// Gives the extension in lower case without its dot, so D:\Book.CSV yields csv. A dot before the
// last separator belongs to a folder: D:\a.b\book yields an empty string, which both browse
// handlers reject.
std::string Extension(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  const std::size_t dot = path.rfind('.');
  return dot == std::string::npos || (slash != std::string::npos && dot < slash) ? "" : Lower(path.substr(dot + 1));
}

// Builds pairs of label and pattern separated by bars, with a double bar at the end, as
// CFileDialog expects. CSV is the second entry for source and destination alike.
std::u16string Filter(Language& l, UINT first, const char* first_pattern) {
  return plat::FromAnsi(l.Text(first) + " (" + first_pattern + ")|" + first_pattern + "|" + l.Text(432) +
                        " (*.csv)|*.csv||");
}

// Keeps the current directory of the process across a file dialog.
struct CurrentDirectory {
  char16_t saved[MAX_PATH] = {};
  // The directory is taken at construction, so the object has to exist before DoModal. No
  // destructor puts it back; the caller does that with Restore.
  CurrentDirectory() { GetCurrentDirectoryW(MAX_PATH, saved); }
  void Restore() const { SetCurrentDirectoryW(saved); }
};

void BrowseSource(ConverterDialog& d) {
  Language& l = *d.language;
  const CurrentDirectory current;
  const std::u16string title = plat::FromAnsi(l.Text(410));
  CFileDialog open(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST,
                   Filter(l, 434, "*.abc").c_str());
  open.m_ofn.lpstrTitle = title.c_str();
  open.m_ofn.hwndOwner = d.dialog;
  if (open.DoModal() != IDOK) return;
  current.Restore();
  const std::string path = plat::ToAnsi(std::u16string(open.GetPathName()));
  const std::string ext = Extension(path);
  // The filter does not stop a user from typing another name, so the extension is checked here. A
  // rejected file leaves the earlier choice in place.
  if (ext != "csv" && ext != "abc") {
    l.Show(422, Box::kErrorModeless);
    return;
  }
  if (ext == "csv") {
    // A CSV source can only go to a CSV destination. The test for an empty destination is needed
    // because destination_csv is also false before anything has been chosen.
    if (!d.destination.empty() && !d.destination_csv) {
      l.Show(428, Box::kWarning);
      return;
    }
    d.source_csv = true;
  } else {
    d.source_csv = false;
  }
  d.source = path.substr(0, 259);
  d.input_kind = ext == "abc" ? "backup" : "export";
  SetControlAnsi(d.dialog, kSource, d.source);
}

void BrowseDestination(ConverterDialog& d) {
  Language& l = *d.language;
  const CurrentDirectory current;
  const std::u16string title = plat::FromAnsi(l.Text(410));
  const std::u16string proposed = plat::FromAnsi(ProposedBackupName());
  CConvDestFileDlg save(proposed.c_str(), Filter(l, 435, "*.tbf").c_str());
  save.m_ofn.lpstrTitle = title.c_str();
  save.m_ofn.hwndOwner = d.dialog;
  if (save.DoModal() != IDOK) return;
  current.Restore();
  const std::string path = plat::ToAnsi(std::u16string(save.GetPathName()));
  const std::string name = plat::ToAnsi(std::u16string(save.GetFileName()));
  const std::string ext = Extension(path);
  // Extension has already lowered the case, so a typed BOOK.TBF passes as well.
  if (ext != "csv" && ext != "tbf") {
    l.Show(423, Box::kErrorModeless);
    return;
  }
  if (ext == "tbf") {
    // The mirror of the rule in BrowseSource. Both are needed, since the user may choose the two
    // files in either order.
    if (!d.source.empty() && d.source_csv) {
      l.Show(427, Box::kWarning);
      return;
    }
    d.destination_csv = false;
    d.output_kind = "restore";
    // A restore destination is passed to the converter as a folder, while a CSV destination is
    // passed as the file itself.
    d.destination = BackupFolder(path, name);
  } else {
    d.destination_csv = true;
    d.output_kind = "import";
    d.destination = path.substr(0, 259);
  }
  // The field shows the full path even for a .tbf choice, so its text can differ from
  // d.destination, which goes into the command line.
  SetControlAnsi(d.dialog, kDestination, path);
}

// Fills the machine-type list; false after text 102 or 486 (the dialog ends).
bool FillMachineTypes(ConverterDialog& d) {
  Language& l = *d.language;
  std::vector<UINT> shown;
  switch (OpenSettingsFile(l)) {
    case SettingsFile::kFailed: return false;
    case SettingsFile::kOpen:
      for (const MachineType& t : kMachineTypes) {
        // Only a value of exactly 1 enables a type. The count goes up with each one added, so it
        // equals the type's 1-based place in the list.
        if (xmlvalue::GetXmlVal(t.option) != 1) continue;
        shown.push_back(t.text);
        ++d.count;
        d.from_file = true;
        d.non_j = !t.j_model;
        // The first enabled type whose attribute is 1 becomes the default; later ones are ignored.
        if (d.default_position == 0 && xmlvalue::GetXmlAttrVal(t.option) == 1) d.default_position = d.count;
      }
      // A settings file that enables no type offers all six. The count stays 0 then, so the first
      // entry is selected.
      if (shown.empty())
        for (const MachineType& t : kMachineTypes) shown.push_back(t.text);
      break;
    case SettingsFile::kOff:
      // Without a settings file the system code page decides: 932, Japanese Shift-JIS, offers the
      // two J types and any other page the remaining four.
      if (GetACP() == 932) {
        shown = {418, 420};
        d.non_j = false;
      } else {
        shown = {463, 464, 421, 419};
        d.non_j = true;
      }
      break;
  }
  HWND list = GetDlgItem(d.dialog, kMachineType);
  for (UINT text : shown) {
    const std::u16string t = plat::FromAnsi(l.Text(text));
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
  }
  // Turns the 1-based position into a list index: if types 463, 421 and 419 are enabled and 421 is
  // the default, default_position is 2 and index 1 is selected.
  const int selected = d.count > 0 && d.default_position > 0 ? d.default_position - 1 : 0;
  SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
  return true;
}

// The value after " -v ": the chosen text, the two V2 types given as the texts the converter
// knows them by.
std::string MachineTypeValue(ConverterDialog& d) {
  // The list holds display texts and no ids, so the choice is recognised by comparing it with the
  // same language texts that filled the list.
  std::string chosen = ControlAnsi(d.dialog, kMachineType);
  if (d.non_j || !d.from_file) {
    Language& l = *d.language;
    if (chosen == l.Text(463)) return l.Text(421);
    if (chosen == l.Text(464)) return l.Text(417);
  }
  return chosen;
}

// What the worker thread needs, with its message texts converted beforehand so that the thread
// does not use the Language object. It lives on the stack of Ok, which must not return before the
// worker has ended.
struct Conversion {
  std::string command;
  HWND dialog = nullptr, progress = nullptr;
  std::u16string no_java, caption;
};

DWORD WINAPI ConverterWorker(LPVOID parameter) {
  auto* c = static_cast<Conversion*>(parameter);
  std::u16string line = plat::FromAnsi(c->command);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into the command line, hence the modifiable copy. With no application
  // name given, java is looked up along the system's search path, and failure to start it brings
  // the no_java message.
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
    MessageBoxW(c->dialog, c->no_java.c_str(), c->caption.c_str(), MB_OK | MB_ICONWARNING);
    // A window can be destroyed only by the thread that created it, so the worker posts WM_CLOSE
    // and ProgressProc does the destroying.
    if (c->progress) PostMessageW(c->progress, WM_CLOSE, 0, 0);
    return 1;
  }
  // The exit code is not read, so a conversion that fails inside Java looks the same here as one
  // that succeeds.
  WaitForSingleObject(pi.hProcess, INFINITE);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return 0;
}

INT_PTR CALLBACK ProgressProc(HWND window, UINT message, WPARAM wparam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: return TRUE;
    case WM_COMMAND: return LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL;  // Enter and Escape do nothing
    case WM_CLOSE: DestroyWindow(window); return TRUE;
    default: return FALSE;
  }
}

// Waits for the converter's worker without a time limit. The progress window's own messages
// (the clip's frame timer, painting) are carried out meanwhile, so that its clip keeps
// playing; the converter dialog and the caller's windows take nothing until the worker ends.
void WaitShowingProgress(HANDLE worker, HWND progress) {
  // The wait wakes every 20 ms to serve the progress window. The filter of PeekMessageW also lets
  // through messages for its child windows, which the clip needs. IsWindow is asked before each
  // message because a dispatched WM_CLOSE destroys the window.
  while (WaitForSingleObject(worker, 20) == WAIT_TIMEOUT) {
    MSG m;
    while (IsWindow(progress) && PeekMessageW(&m, progress, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  }
}

// The converter's log of an earlier run goes first, so that a run that does not start never
// leaves a stale result behind.
void DeleteOldLog() {
  const std::u16string profile = ProfileFolder();
  // With an empty profile folder the path would start at the root of the current drive, so nothing
  // is deleted then.
  if (!profile.empty()) DeleteFileW((profile + u"\\abviewer\\ErrorLog.log").c_str());
}

// Each early return leaves the dialog open for another try. Once the progress window is up, the
// dialog ends with IDOK however the conversion turns out.
void Ok(ConverterDialog& d) {
  Language& l = *d.language;
  if (ControlAnsi(d.dialog, kSource).empty()) {
    l.Show(424, Box::kWarning);
    SetFocus(GetDlgItem(d.dialog, kSource));
    return;
  }
  if (ControlAnsi(d.dialog, kDestination).empty()) {
    l.Show(425, Box::kWarning);
    SetFocus(GetDlgItem(d.dialog, kDestination));
    return;
  }
  char16_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  // All five fields are strings filled by position, so a swapped pair would still compile and give
  // a wrong command line.
  ConverterChoice choice{d.source, d.destination, d.input_kind, d.output_kind, MachineTypeValue(d)};
  const auto command = ConverterCommandLine(plat::ToAnsi(system), choice);
  if (!command) {
    l.Show(text::kGeneralError, Box::kWarning);
    return;
  }
  d.progress = CreateDialogParamW(ManagerInstance(), MAKEINTRESOURCEW(kProgressTemplate), d.dialog, ProgressProc, 0);
  if (!d.progress) {
    l.Show(text::kGeneralError, Box::kWarning);
    return;
  }
  SetControlText(l, d.progress, kProgressText, 444);
  // The clip from its first frame to its last, without end.
  HWND clip = GetDlgItem(d.progress, kProgressClip);
  if (SendMessageW(clip, ACM_OPENW, reinterpret_cast<WPARAM>(ManagerInstance()), kClipResource))
    SendMessageW(clip, ACM_PLAY, static_cast<WPARAM>(-1), MAKELPARAM(0, 0xFFFF));
  ShowWindow(d.progress, SW_SHOW);
  UpdateWindow(d.progress);
  Conversion c{*command, d.dialog, d.progress, plat::FromAnsi(l.Text(426)), plat::FromAnsi(l.Text(text::kCaption))};
  // This must come before the thread starts, or it could delete the log of the new run.
  DeleteOldLog();
  HANDLE worker = CreateThread(nullptr, 0, ConverterWorker, &c, 0, nullptr);
  if (worker) {
    WaitShowingProgress(worker, d.progress);
    CloseHandle(worker);
  }
  // Ending the dialog also destroys the progress window that belongs to it, which a successful
  // worker leaves open.
  EndDialog(d.dialog, IDOK);
}

void Start(ConverterDialog& d) {
  SetControlTexts(*d.language, d.dialog,
                  {{0, 410},
                   {1198, 411},
                   {1185, 412},
                   {kSourceBrowse, 442},
                   {1187, 413},
                   {1199, 414},
                   {1192, 415},
                   {kDestinationBrowse, 467},
                   {IDOK, 441},
                   {IDCANCEL, 357},
                   {kHelp, 359}});
}

// Bitmap 1015 (pure green transparent), centred on the source group with its lower edge on
// the destination group's upper edge.
void PaintPicture(HWND dialog) {
  PAINTSTRUCT paint{};
  // BeginPaint and EndPaint run even if the bitmap cannot be loaded; otherwise the area would stay
  // invalid and WM_PAINT would keep coming.
  HDC dc = BeginPaint(dialog, &paint);
  HBITMAP bitmap = LoadBitmapW(ManagerInstance(), MAKEINTRESOURCEW(kPicture));
  BITMAP size{};
  if (bitmap && GetObjectW(bitmap, sizeof size, &size)) {
    RECT source{}, destination{};
    GetWindowRect(GetDlgItem(dialog, 1198), &source);
    GetWindowRect(GetDlgItem(dialog, 1199), &destination);
    // GetWindowRect gives screen coordinates, while drawing needs the dialog's client coordinates.
    // Each RECT is mapped as two points.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&source), 2);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&destination), 2);
    HIMAGELIST picture = ImageList_Create(size.bmWidth, size.bmHeight, ILC_COLOR24 | ILC_MASK, 1, 0);
    // The first image added gets index 0, and a failure gives -1. For a 100 by 40 bitmap, a source
    // group from 20 to 320 and a destination top of 150, the picture is drawn at x 120 and y 110.
    if (picture && ImageList_AddMasked(picture, bitmap, RGB(0, 255, 0)) == 0)
      ImageList_Draw(picture, 0, dc, (source.left + source.right - size.bmWidth) / 2, destination.top - size.bmHeight,
                     ILD_TRANSPARENT);
    if (picture) ImageList_Destroy(picture);
  }
  if (bitmap) DeleteObject(bitmap);
  EndPaint(dialog, &paint);
}

INT_PTR CALLBACK ConverterProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  // Messages arrive before WM_INITDIALOG has stored the pointer, so d can be null and the other
  // handlers test it first.
  auto* d = reinterpret_cast<ConverterDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      d = reinterpret_cast<ConverterDialog*>(lparam);
      SetWindowLongPtrW(dialog, DWLP_USER, lparam);
      d->dialog = dialog;
      // IDABORT makes GetConverterSettings return 0, as a cancel does.
      if (!FillMachineTypes(*d)) {
        EndDialog(dialog, IDABORT);
        return TRUE;
      }
      Start(*d);
      return TRUE;
    case WM_PAINT:
      if (!d) return FALSE;
      PaintPicture(dialog);
      return TRUE;
    case WM_HELP:
      if (d) d->help = OpenHelp(*d->language, kHelpContext, nullptr, text::kGeneralError);
      return TRUE;
    case WM_COMMAND:
      if (!d) return FALSE;
      switch (LOWORD(wparam)) {
        case kSourceBrowse: BrowseSource(*d); return TRUE;
        case kDestinationBrowse: BrowseDestination(*d); return TRUE;
        case kHelp: d->help = OpenHelp(*d->language, kHelpContext, nullptr, text::kGeneralError); return TRUE;
        case IDOK: Ok(*d); return TRUE;
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        default: return FALSE;
      }
    case WM_DESTROY:
      // HH_CLOSE_ALL closes the help windows opened by this process, so it is sent only if this
      // dialog has a help window on record.
      if (d && d->help) HtmlHelpW(nullptr, nullptr, HH_CLOSE_ALL, 0);
      return FALSE;
    default: return FALSE;
  }
}

}  // namespace

// Returns 1 only when Ok ran to its end, which does not tell whether the conversion worked.
// Cancel, IDABORT, a dialog that cannot be created (-1) and an unloaded language all give 0.
std::uint8_t GetConverterSettings() {
  Language language;
  if (!language.Loaded()) return 0;
  ConverterDialog state;
  state.language = &language;
  const INT_PTR r = DialogBoxParamW(ManagerInstance(), MAKEINTRESOURCEW(kConverterTemplate), nullptr, ConverterProc,
                                    reinterpret_cast<LPARAM>(&state));
  return r == IDOK ? 1 : 0;
}

}  // namespace abmanager
