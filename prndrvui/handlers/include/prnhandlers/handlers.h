// The feature handlers: one per settings page of the model, between the page's control states
// and the device mode, the printer data and the print-ticket documents. The mediator creates
// them through CDriverMediatorServices::CreateInterfaceHandler (by page id) and drives them in
// model order; none keeps state of its own.
//
//   CInterfaceHandler* h = mediator.GetInterfaceHandler(101);
//   h->SetUIContext(context);
//   h->LoadFromDevmode();           // device mode -> states
//   h->SetComboValue(18051, 260);   // any control of any page, by id
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "prnengine/neighbours.h"
#include "win/winuser.h"

// Page ids that have a handler, in the order of the handler table.
inline constexpr int kHandlerPageIds[] = {101, 102, 104, 106, 107, 109, 120, 121, 122, 124, 149, 153, 155, 158, 159};

// The handler of a page id (the page id is the dialog template of the page); null for any
// other id.
CInterfaceHandler* CreateFeatureHandler(int page_id, CMediator* mediator);

// Basic tab (101): paper sizes, scaling, paper source and type, copies, orientation.
class CBasicInterfaceHandler : public CInterfaceHandler {
 public:
  using CInterfaceHandler::CInterfaceHandler;
  BOOL LoadFromDevmode() override;
  BOOL SaveToDevmode() override;
  BOOL OnEditUpdated(const std::u16string& control_id) override;
  void OnControlNotify(const std::u16string& control_id, WORD code) override;
  int DynamicIndexToValue(int index, int model_count) override { return index - model_count + 306; }
  // Snapshot, copies, bins, resolution, colour, orientation, media types and sizes, scaling
  // and the imageable area into a capabilities document (the ticket, when given, names the
  // media size, margins and orientation of the imageable area).
  BOOL WritePrintCapabilities(plat::xml::Document capabilities, plat::xml::Document* ticket) override;
  // Copies, media type, scaling, media size, colour, orientation, bin and resolution.
  BOOL DevmodeToPrintTicket(plat::xml::Document ticket) override;
  // Copies, scaling, media size, orientation, bin and media type back; +3172 becomes 1.
  BOOL PrintTicketToDevmode(plat::xml::Document ticket, HANDLE printer) override;
  // The option lists of the capabilities: each appends `feature` to the root and answers 1, or
  // 0 (nothing appended) when a control has no observer.
  int WriteInputBinOptions(plat::xml::Document capabilities, plat::xml::Node feature, int control_id) const;
  int WriteMediaTypeOptions(plat::xml::Document capabilities, plat::xml::Node feature, int media_control,
                            int tab_control) const;
  int WriteMediaSizeOptions(plat::xml::Document capabilities, plat::xml::Node feature, int control_id,
                            int first_index) const;

  // The fit-to-page scale in percent, as decimal text ("100" when it cannot be computed).
  std::u16string GetFitToPageScale() const;
  // The scale edit's stored state gets `text` behind its own enable letter, is pushed into
  // the edit box and stored again, and the rules run for it.
  void SetScaleText(std::u16string_view text);
};

// Print-job panel (102): the print mode, its detail flows, and the store-to-box dialog that
// the job start runs.
class CPrnJobIH : public CInterfaceHandler {
 public:
  using CInterfaceHandler::CInterfaceHandler;
  BOOL LoadFromDevmode() override;
  BOOL SaveToDevmode() override;
  void OnControlNotify(const std::u16string& control_id, WORD code) override;
  // The "..." button's flow of a print mode (2 schedule, 3 private password, 9 overlay name); 1.
  int OpenPrintModeDetails(int mode);
  void PickScheduleTime();
  void OpenPrivatePrintPassword();
  // The new overlay's name asked over the print-job dialog, when it is open.
  void PromptNewOverlay();
  // Template 160 of `instance` modally over the active window; 1 when the user accepted it
  // (the box password is then checked unless the box is "000"), 0 otherwise: a cancelled
  // dialog, or a password check the user cancelled, never lets the job be stored.
  static int RunStoreToBoxDialog(UIContext* context, HINSTANCE instance);
  // The private-print password dialog (template 147 of `instance`) modally over the active
  // window with the procedure the property pages registered; 1 when the user confirmed a
  // password, 0 when the dialog was cancelled or no procedure is registered.
  static int RunPrivatePasswordDialog(UIContext* context, HINSTANCE instance);
};
// The store-to-box dialog's procedure: on WM_INITDIALOG the context goes into DWLP_USER and
// the dialog to the top of the Z order.
INT_PTR CALLBACK StoreToBoxDialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// The procedure RunStoreToBoxDialog runs the dialog with (the property pages' own); null
// returns to StoreToBoxDialogProc.
void RegisterStoreToBoxDialogProc(DLGPROC procedure);
// The procedure RunPrivatePasswordDialog runs the dialog with (the property pages' own).
void RegisterPrivatePasswordDialogProc(DLGPROC procedure);
// Booklet Details dialog (104): margins and their unit, page order, centre stapling.
class CBookletDetailsInterfaceHandler : public CInterfaceHandler {
 public:
  using CInterfaceHandler::CInterfaceHandler;
  BOOL LoadFromDevmode() override;
  BOOL SaveToDevmode() override;
  void OnControlNotify(const std::u16string& control_id, WORD code) override;

  void LoadUnits();
  void SaveUnits();
  void LoadMargins();
  void SaveMargins();
  // Centre stapling and page order are taken over only while booklet printing is on.
  void LoadStapleCentre();
  void SaveStapleCentre();
  void LoadPageOrder();
  void SavePageOrder();
  // The layout combo box returns to the model's state text.
  void RestoreLayoutDefault();
};
// Effect tab frame (106): load and save answer 0 and do nothing. Any notification puts the
// effect panel's states (page 158) back to the model defaults; Restore Defaults (18434) then
// applies the shipped profile and its overlay.
class CEffectBaseIH : public CInterfaceHandler {
 public:
  using CInterfaceHandler::CInterfaceHandler;
  BOOL LoadFromDevmode() override { return 0; }
  BOOL SaveToDevmode() override { return 0; }
  void OnControlNotify(const std::u16string& control_id, WORD code) override;
  // The shipped profile's overlay selected in the overlay combo box and made that control's
  // default state; nothing without a valid shipped profile.
  void LoadDefaultOverlay(HANDLE printer, UIContext* context);
};
// Image Quality tab (107): smoothing, thin lines, black text, halftone.
class CImageQualityInterfaceHandler : public CInterfaceHandler {
 public:
  using CInterfaceHandler::CInterfaceHandler;
  BOOL LoadFromDevmode() override;
  BOOL SaveToDevmode() override;
  void OnControlNotify(const std::u16string& control_id, WORD code) override;
};
// Configuration tab of the device sheet (109): the device options in DeviceInfo and the
// device configuration record.
class CConfigurationInterfaceHandler : public CInterfaceHandler {
 public:
  using CInterfaceHandler::CInterfaceHandler;
  BOOL LoadFromDevmode() override;
  BOOL SaveToDevmode() override;
  void OnControlNotify(const std::u16string& control_id, WORD code) override;
};
// Watermark editor (120): slot 2 answers TRUE and does nothing; slot 10 saves the record.
class CWaterMarkInterfaceHandler : public CInterfaceHandler {
 public:
  using CInterfaceHandler::CInterfaceHandler;
  // The context's current watermark record into the editor's states; 0 without a context.
  BOOL LoadFromDevmode() override;
  BOOL SaveToDevmode() override { return TRUE; }
  void OnControlNotify(const std::u16string& control_id, WORD code) override;
  // The editor's states into the current record; 0 without a context or watermark list.
  virtual BOOL SaveToWatermarkRecord();
};
// PostScript Settings dialog (121): output format and three switches in the job flags.
class CPSSettingsInterfaceHandler : public CInterfaceHandler {
 public:
  using CInterfaceHandler::CInterfaceHandler;
  BOOL LoadFromDevmode() override;
  BOOL SaveToDevmode() override;
  void OnControlNotify(const std::u16string& control_id, WORD code) override;
};
// Paper Handling tab (124): destination, covers, inserted sheets, interleaved sheets.
class CPaperHandlingInterfaceHandler : public CInterfaceHandler {
 public:
  using CInterfaceHandler::CInterfaceHandler;
  BOOL LoadFromDevmode() override;
  BOOL SaveToDevmode() override;
  void OnControlNotify(const std::u16string& control_id, WORD code) override;

  // Paper size and media type of a cover or inserted sheet from the drawer its source names.
  void MapSheetSource(int source, std::int16_t* size, std::int32_t* type) const;
  // The inserted-sheet table to the text of edit 18105, and back.
  void BuildInsertPagesText();
  void ParseInsertPagesText();
  // Before the Insert Pages dialog loads: the Insert Pages check box into the insert flag, the
  // inserted sheet's paper fields reset, and the page and style columns from the Pages text.
  void ApplyInsertPagesCheck();
};
// Others tab (149): toner save, blank pages, default menu setting.
class COthersInterfaceHandler : public CInterfaceHandler {
 public:
  using CInterfaceHandler::CInterfaceHandler;
  BOOL LoadFromDevmode() override;
  BOOL SaveToDevmode() override;
  void OnControlNotify(const std::u16string& control_id, WORD code) override;
};
// Finishing tab (153): copy handling, two-sided and booklet, pages per sheet, staple, punch.
class CFinishingInterfaceHandler : public CInterfaceHandler {
 public:
  using CInterfaceHandler::CInterfaceHandler;
  BOOL LoadFromDevmode() override;
  BOOL SaveToDevmode() override;
  void OnControlNotify(const std::u16string& control_id, WORD code) override;
  // The two-sided and collation features of the capabilities; 0 without the list 1003.
  BOOL WritePrintCapabilities(plat::xml::Document capabilities, plat::xml::Document* ticket) override;
  // Copy handling and two-sided printing into a ticket.
  BOOL DevmodeToPrintTicket(plat::xml::Document ticket) override;
  // Copy handling, two-sided, punch, pages per sheet, order, borders, custom margins, booklet
  // with its gutters and page order, and stapling from a ticket.
  BOOL PrintTicketToDevmode(plat::xml::Document ticket, HANDLE printer) override;

  // The inserted-pages text with every two-page entry "(N,N+1)" or "(N)" turned into the
  // one-sided "Nb", separators normalised to ", ".
  static std::u16string OneSidedInsertPagesText(const std::u16string& text);
  // After Restore Defaults with two-sided printing off: the Paper Handling tab's text and the
  // inserted-sheet table lose their two-page entries.
  void AdjustInsertPagesAfterRestore();
};
// Drawer Settings dialog (155): page size, paper type and attribute of every drawer.
class CDrawerSettingsInterfaceHandler : public CInterfaceHandler {
 public:
  using CInterfaceHandler::CInterfaceHandler;
  BOOL LoadFromDevmode() override;
  BOOL SaveToDevmode() override;
  void OnControlNotify(const std::u16string& control_id, WORD code) override;
};
// Tab-paper dialog (122): media, tab extension, image shift and unit of the two tab stocks
// (print paper 266 letter tab, 267 A4 tab), kept in the job settings between the dialog's OK
// and the sheet's apply.
class CTabPaperPageHandler : public CTabPaperInterfaceHandler {
 public:
  using CTabPaperInterfaceHandler::CTabPaperInterfaceHandler;
  BOOL LoadFromDevmode() override;
  BOOL SaveToDevmode() override;
  void OnControlNotify(const std::u16string& control_id, WORD code) override;
  void ForwardStateToDialog(const std::u16string& control_id, CState& state) override;
  // The dialog's controls from, and into, the job settings' set of the Basic tab's print paper.
  void LoadTabSettings();
  void SaveTabSettings();
};

// PostScript effect panel (158, 159): the watermark and overlay choices, rotate, mirror and
// negative image; its buttons open the watermark editor or delete a watermark or an overlay.
// Run-time items are indexes: a watermark's value is its record index, an overlay's its
// 1-based position in the overlay list.
class CEffectInterfaceHandler : public CInterfaceHandler {
 public:
  using CInterfaceHandler::CInterfaceHandler;
  BOOL LoadFromDevmode() override;
  BOOL SaveToDevmode() override;
  void OnControlNotify(const std::u16string& control_id, WORD code) override;
  void GetDynamicItems(const std::u16string& control_id, std::vector<std::u16string>& items, int& selected,
                       int model_count, int value) override;
  int DynamicIndexToValue(int index, int model_count) override { return index; }

 private:
  void LoadOverlay();
  void SaveOverlay();
};
