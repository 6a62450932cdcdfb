// The fax printer's property sheets: the document sheet (send, cover-sheet, sender note and
// About pages) and the device sheet (About only), the context their pages share, the pages'
// working settings with the value tables of their combo boxes, and the commit that copies the
// working settings into the device mode.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "afx/afxwin.h"
#include "destinations.h"
#include "win/compstui.h"
#include "win/winddiui.h"

namespace fax {

// Page slots in the sheet's page table (also the page-dirty flags' indexes).
inline constexpr int kSendPage = 0, kCoverPage = 1, kSenderPage = 2, kAboutPage = 3;
inline constexpr int kMaxRecipients = 400;

// One row of a combo box's value table; a row with string id 0 ends a table.
struct ComboValueRow {
  std::int32_t position = -1;    // the item's position once the box is filled, -1 not listed
  std::int32_t model_mask = -1;  // -1 every model, else the models' bits
  std::uint16_t string_id = 0;
  std::int32_t value = 0;
};
using ComboValueTable = std::vector<ComboValueRow>;

// The sheet's copies of the tables, by box.
enum ComboTable { kResolutionTable, kPaperTable, kOrientationTable, kSendTimeTable, kFileFormatTable, kTemplateTable };

struct CoverSheetSettings {
  char16_t subject[41] = {};
  char16_t body_face[256] = {};
  char16_t comments[501] = {};
  char16_t short_line[21] = {};
  std::uint32_t to_section = 0;
  std::uint32_t sender_section = 0;
  std::uint32_t short_line_section = 0;
  std::uint32_t recipient_name = 0;
  std::uint32_t recipient_company = 0;
  std::uint32_t recipient_department = 0;
  std::uint32_t recipient_number = 0;
};

struct FaxSheetSettings {
  std::uint16_t cover_template = 0;
  std::unique_ptr<CoverSheetSettings> cover;
  std::uint32_t recipient_count = 0;
  char16_t sender_text[501] = {};
  std::uint16_t send_time = 0;
  std::uint32_t send_as_file = 0;
  char16_t scheduled_text[256] = {};
  char16_t scheduled_stamp[256] = {};
  char16_t access_code[6] = {};
  std::uint16_t resolution = 0;
  std::uint16_t file_format = 0;
};

// The printer's "DeviceInfo" value: four u32, copied into the settings block at 1807.
struct FaxDeviceInfo {
  std::uint32_t values[4] = {1025, 1025, 0, 128};
};
// The printer's record, or the defaults when it has none of exactly 16 bytes.
std::unique_ptr<FaxDeviceInfo> ReadFaxDeviceInfo(HANDLE printer);

class CFaxSendPage;
class CFaxCoverPage;
class CFaxSenderPage;
class CFaxAboutPage;
class CDirectDialDlg;

// One open sheet's context: reached by the pages through DWL_USER, by the service through
// the info record's UserData.
struct FaxSheetContext {
  FaxSheetContext();
  ~FaxSheetContext();
  FaxSheetContext(const FaxSheetContext&) = delete;
  FaxSheetContext& operator=(const FaxSheetContext&) = delete;

  char16_t printer_name[260] = {};
  int device_sheet = 0;
  int shell_sheet = 0;
  int application_sheet = 0;
  int model_flag = 0;
  HANDLE printer = nullptr;
  char16_t help_file[260] = {};
  // The sheet's device mode; the device sheet owns its own.
  BYTE* devmode = nullptr;
  DEVMODEW* public_part = nullptr;
  BYTE* private_part = nullptr;
  BYTE* block = nullptr;
  std::vector<BYTE> owned_devmode;
  HANDLE service_handle = nullptr;
  PFNCOMPROPSHEET service = nullptr;
  std::unique_ptr<FaxDeviceInfo> device_info;
  HANDLE page_handles[4] = {};
  std::uint32_t page_dirty[4] = {};
  char16_t captions[4][256] = {};
  HMODULE resources = nullptr;
  ComboValueTable tables[6];
  std::unique_ptr<FaxSheetSettings> settings;
  std::unique_ptr<RecipientNode> working;  // the list the send page shows
  std::unique_ptr<RecipientNode> output;   // the copy written at the last apply
  std::unique_ptr<CFaxSendPage> send_page;
  std::unique_ptr<CFaxCoverPage> cover_page;
  std::unique_ptr<CFaxSenderPage> sender_page;
  std::unique_ptr<CFaxAboutPage> about_page;
  std::unique_ptr<CDirectDialDlg> direct_dial;
  int changed_since_apply = 1;
  int device_check_due = 0;
  int fax_allowed = 1;
  int mail_allowed = 1;
  int access_check = -1;  // -1 passed (or not run), 0 refused at the last apply
};

// A window's whole text.
std::u16string WindowText(HWND window);
// A fixed field's text up to its first zero.
std::u16string_view FieldText(const char16_t* s, std::size_t capacity);
// Writes at most `max` characters (never more than N - 1) and zero-fills the rest.
template <std::size_t N>
void PutText(char16_t (&to)[N], std::u16string_view s, std::size_t max = N - 1) {
  std::fill_n(to, N, u'\0');
  const std::size_t n = std::min({s.size(), max, N - 1});
  std::copy_n(s.data(), n, to);
}

// A text of the context's resource library (at most `max` characters), empty when missing.
std::u16string SheetString(const FaxSheetContext* c, UINT id, int max = 255);
// 1 when the program is not the Windows shell ("explorer.exe" in its lower-case path).
int IsApplicationHost();

FaxSheetContext* CreateFaxSheetContext(HANDLE printer, DEVMODEW* public_part, BYTE* private_part);
void FreeFaxSheetContext(FaxSheetContext* c);
// The sheet's output device mode (4,088 bytes): each part from the input when its check
// passes (the private part only with the public one), else from the printer's device mode.
void PrepareSheetDevmode(const DEVMODEW* in, HANDLE printer, BYTE* out);
int StartDocumentSheet(PROPSHEETUI_INFO* info, DOCUMENTPROPERTYHEADER* header);
int StartDeviceSheet(PROPSHEETUI_INFO* info, DEVICEPROPERTYHEADER* header);
void EndDeviceSheet(PROPSHEETUI_INFO* info);
int AddFaxPages(FaxSheetContext* c, PROPSHEETUI_INFO* info);
LONG DevicePropertySheets(PROPSHEETUI_INFO* info, LPARAM param);

// PSM_CHANGED for the page and the changed-since-apply flag; PSM_UNCHANGED.
void MarkPageChanged(HWND sheet, HWND page);
void MarkPageUnchanged(HWND sheet, HWND page);
FaxSheetContext* ContextOf(HWND window);

// ---- value tables and commit

// The page's constant tables.
ComboValueTable SendPageTable(ComboTable which);
ComboValueTable CoverTemplateTable();
// Empties the box and lists the rows the filter admits, writing their positions.
void FillValueCombo(HWND page, int combo_id, ComboValueTable& table, int model_filter, HMODULE resources);
int ValueToComboPosition(int value, const ComboValueTable& table);
int ComboPositionToValue(int position, const ComboValueTable& table);
int ComboPositionToStringId(int position, const ComboValueTable& table);
// Clears the calling page's dirty flag; once none is left, copies the working settings into
// the settings block, prepares the cover files and reports CPSUI_OK for the page.
void CommitSheetSettings(FaxSheetContext* c, int page_index);
// The settings loaded from the block (the sheet start) and written back (the commit).
void LoadSheetSettings(const BYTE* block, FaxSheetSettings& s);
void StoreSheetSettings(const FaxSheetSettings& s, BYTE* block);

// ---- cover files (on apply)

inline constexpr std::size_t kStickyBytes = 2004;
// "docsticky.bin" with the sender text and comments, "cover.ovl" from the style's template,
// the device mode's overlay fields.
void PrepareCoverSheet(FaxSheetContext* c);
// The template file of a cover style (1 to 3), empty for any other.
std::u16string_view CoverTemplateFile(int style);

// ---- device check

void CheckFaxDevice(FaxSheetContext* c);
int IsSupportedModel(FaxSheetContext* c);

// ---- the viewer's result

inline constexpr std::size_t kMailRecordBytes = 1268, kFaxRecordBytes = 1308;
// Appends the result file's fax records, then its e-mail records, to the working list: never
// more than `maximum` in all nor more than the bytes hold. `texts` receives each one's list
// text. The number added.
int MergeViewerResult(const std::vector<BYTE>& file, int maximum, RecipientNode& working,
                      std::vector<std::u16string>* texts, std::u16string_view sub_label, std::u16string_view sid_label);

// ---- list texts and character rules

// The send page's text of a fax recipient (`page_start`: the form built at the page's start,
// whose sender-id part ends with ") ").
std::u16string FaxListText(const FaxRecipientEntry& e, std::u16string_view sub_label, std::u16string_view sid_label,
                           bool page_start);
std::u16string MailListText(const MailRecipientEntry& e);
bool IsFaxNumberText(std::u16string_view s);
bool IsSubAddressText(std::u16string_view s);
bool IsMailAddressText(std::u16string_view s);
// 1 passes: empty, or five digits other than "00000".
int AccessCodePasses(std::u16string_view code);

// ---- the pages

// A combo box whose drop-down list grows to its widest item.
class CAutoWidthComboBox : public CComboBox {
 public:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
  int widest() const { return widest_; }
  int added() const { return added_; }

 private:
  int widest_ = 0;
  int added_ = 0;
};

class CFaxPage : public CDialog {
 public:
  explicit CFaxPage(FaxSheetContext* c) : context_(c) {}
  ~CFaxPage() override;
  FaxSheetContext* context() const { return context_; }

 protected:
  void SetItemString(int control, UINT id);
  // The page's parent window: the property sheet.
  HWND Sheet() const;
  FaxSheetContext* context_;
};

class CFaxSendPage : public CFaxPage {
 public:
  using CFaxPage::CFaxPage;
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
  int CheckAccessCode();
  void Apply();
  int OpenAddressBook();
  void ReleaseTables();
  // Appends a list item and updates the box's horizontal extent.
  void AddListText(std::u16string_view text);
  int ListCount() const;
  // Disables the add and address-book buttons at 400 items.
  void ApplyRecipientLimit();

 private:
  void MarkChanged();
  void SendTimeRule();
  void SendAsFileRule();
  void RemoveSelected();
  void PickTime();
  void CurrentTime();
  void FilterAccessCode();
  CAutoWidthComboBox combos_[5];
  std::u16string stamp_;
  bool filtering_ = false;
};

class CFaxCoverPage : public CFaxPage {
 public:
  using CFaxPage::CFaxPage;
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
  void Apply();
  void ReleaseTable();
  // The sender-section state a sender note page follows: box 17060 checked and a template.
  bool SenderSectionOn() const;

 private:
  void MarkChanged();
  void ToRule();
  void ShortLineRule();
  void TemplateRule();
  CAutoWidthComboBox template_box_;
  CAutoWidthComboBox face_box_;
};

class CFaxSenderPage : public CFaxPage {
 public:
  using CFaxPage::CFaxPage;
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
  void OnSetActive();
  void Apply();

 private:
  void Enable(bool on);
};

// The About page's picture area: bitmap 17008 drawn after the area's own painting, so the
// area's ground never covers it.
class CAboutPictureArea : public CStatic {
 public:
  explicit CAboutPictureArea(FaxSheetContext* c) : context_(c) {}
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  FaxSheetContext* context_;
};

class CFaxAboutPage : public CFaxPage {
 public:
  explicit CFaxAboutPage(FaxSheetContext* c) : CFaxPage(c), area_(c) {}
  BOOL OnInitDialog() override;
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  void Paint();
  CAboutPictureArea area_;
};

class CDirectDialDlg : public CDialog {
 public:
  explicit CDirectDialDlg(FaxSheetContext* c) : context_(c) {}
  ~CDirectDialDlg() override;
  // Runs once the dialog's window is attached.
  BOOL Start();
  BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;

 private:
  void ChooseMail(bool mail);
  void OnOkButton();
  void Select(int control);
  void Warn(UINT text);
  FaxSheetContext* context_;
};

// The page procedures, in the page table's order.
INT_PTR SendPageProc(HWND page, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CoverPageProc(HWND page, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR SenderPageProc(HWND page, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR AboutPageProc(HWND page, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR DirectDialProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// Control ids.
namespace ids {
inline constexpr int kList = 17072, kAddressBook = 17074, kAdd = 17005, kRemove = 17006;
inline constexpr int kResolution = 17010, kAccessCode = 17012, kPaper = 17013, kOrientation = 17016, kSendTime = 17018,
                     kPickTime = 17020, kTimeText = 17070, kAsFile = 17093, kFileFormat = 17095,
                     kFileFormatLabel = 17096;
inline constexpr int kTemplate = 17055, kFace = 17099, kSubject = 17057, kComments = 17059, kShortLine = 17067,
                     kSenderSection = 17060, kToSection = 17061, kName = 17062, kCompany = 17063, kDepartment = 17064,
                     kNumber = 17065, kShortLineSection = 17066;
inline constexpr int kSenderLabel = 17068, kSenderText = 17069;
inline constexpr int kMailRadio = 17076, kFaxRadio = 17077, kMailEdit = 17078, kFaxEdit = 17079, kSubEdit = 17081,
                     kSidEdit = 17083, kSubLabel = 17080, kSidLabel = 17087;
inline constexpr int kAboutFrame = 18001, kAboutPicture = 17098, kAboutHidden = 17107;
}  // namespace ids

}  // namespace fax
