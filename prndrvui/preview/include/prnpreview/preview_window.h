// The preview pane (template 129): a modeless child dialog that a tab places over a control of
// its own. It keeps the preview words the watcher hands it, an off-screen memory picture into
// which the picture is composed, the picture control (18226) that shows it and the colour list
// (18227) that shows the settings summary instead. Three kinds: a document pane (picture or
// summary, as the tab's Graphics and Text buttons choose), the Basic tab's paper-source pane
// and the Configuration tab's device pane.
//
//   RegisterPreviewWindow();   // the page hosting makes this class for template 129
//
// This header includes the class library; the engine's model headers must not be included in
// the same file (prndriver/page_tab.h explains why). What the pane asks of the settings goes
// through the functions of prnpreview/summary_source.h.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "afx/afxwin.h"
#include "prndriver/page_tab.h"
#include "prnpages/owner_drawn.h"
#include "prnpreview/picture_names.h"
#include "prnpreview/preview_words.h"

class CMediator;

inline constexpr int kPictureControl = 18226;
inline constexpr int kSummaryList = 18227;

// The drawing position of a picture of the composed preview: the 344-row table of the ids 20000
// to 20343, searched by halves; {0, 0} for an id the table lacks.
POINT LookupPicturePosition(int picture_id);

class CPdPrevWindowDlg : public CPagePanel, public PreviewPaneTarget {
  DECLARE_MESSAGE_MAP()
 public:
  CPdPrevWindowDlg(WORD panel_template, UIContext* context);
  ~CPdPrevWindowDlg() override;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* exchange) override;
  // WM_WINDOWPOSCHANGING and WM_ERASEBKGND empty the picture slots of lastNameSet so that the
  // next paint composes anew; WM_ERASEBKGND is answered 0 (nothing is erased).
  LRESULT DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

  // ---- what the watcher and the Basic tab hand over
  void SetLayout(const PreviewLayout& words) override { layout = words; }
  void SetPaperSizes(std::int32_t original_paper_id, std::int32_t print_paper_id) override;
  void SetPreviewFlags(std::uint32_t option_bits) override { optionBits = option_bits; }
  void SetTrayPapers(const TrayPaperTable& trays) override { trayPapers = trays; }
  void ShowPicture() override;
  void ShowSummary() override;
  HWND PaneWindow() const override { return GetSafeHwnd(); }
  int IsPaperSourcePane() const override { return paperSourceMode; }
  int IsConfigurationPane() const override { return configurationMode; }
  void MarkPaperSourcePane() override { paperSourceMode = 1; }
  void MarkConfigurationPane() override { configurationMode = 1; }

  // ---- drawing helpers
  // The background picture 20000 at (client left + 1, client top + 1), scaled by scaleX and
  // scaleY; nothing without a context or the picture.
  void DrawBackground(CDC* target);
  // The client rectangle in the system colour COLOR_BTNFACE.
  void FillBackground(CDC* target);
  // sourceDC, maskDC and scratchDC compatible with the target (the screen for null), and
  // maskBrush (0x008080).
  void CreateWorkDCs(CDC* target);
  // maskBrush, then scratchDC, sourceDC and maskDC.
  void DeleteWorkDCs();
  void CalcOriginalLabelRect();
  void CalcPrintLabelRect();
  void CalcPrintModeTextRect(POINT position);
  // The framework's paint of the pane (begins and ends the paint request).
  void DefaultPaint() { Default(); }

  // ---- the settings summary (the pane's text mode)
  // Empties and refills summaryList from the text-preview tables of the model.
  void FillSettingsSummary();
  // One setting line: the label cleaned, padded by the code page, a tab, ":" and the value cut
  // to fit 255 characters. Both buffers (256 characters each) are emptied.
  void AddSummaryLine(char16_t* label, char16_t* value);
  // One line of text only; the buffer is emptied.
  void AddSummaryText(char16_t* text);
  void AddPrintModeLines();
  void AddBookletDetailLines();

  // ---- fields, in order
  std::array<PaperLabelPair, kPaperLabelPairs> paperLabelPairs;
  PictureNameSet lastNameSet;
  PreviewLayout layout;
  TrayPaperTable trayPapers = EmptyTrayTable();
  CDC* memoryDC = nullptr;
  CBitmap* memoryBitmap = nullptr;
  HGDIOBJ previousBitmap = nullptr;
  RECT printModeTextRect{};
  std::int32_t paperSourceMode = 0;
  std::int32_t configurationMode = 0;
  std::uint32_t codePage = 0;
  std::uint32_t optionBits = 0;
  std::int32_t originalPaperId = 0;
  std::int32_t printPaperId = 0;
  LOGFONTW labelFont{};
  std::int32_t summaryRowToggle = 1;
  CFont* dialogFont = nullptr;
  RECT originalLabelRect{};
  RECT printLabelRect{};
  CMediator* mediator = nullptr;
  POINT zoomPicturePos{};
  POINT scheduledPicturePos{};
  POINT reducePicturePos{};
  POINT privatePicturePos{};
  POINT proofPicturePos{};
  UIContext* context = nullptr;
  CDC sourceDC;
  CDC maskDC;
  CDC scratchDC;
  HBRUSH maskBrush = nullptr;
  double scaleX = 1.0;
  double scaleY = 1.0;
  std::int32_t labelCutLeft = 0;
  std::int32_t labelCutRight = 0;
  COLORREF summaryRowColour = 0;
  char16_t originalLabelText[256] = {};
  char16_t printLabelText[256] = {};
  PictureTable pictureTable;
  CStatic pictureControl;
  CColorListBox summaryList;
  RECT pictureRect{};

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT kind);
};

// The colours of the summary rows: white and a light grey-blue, alternating.
inline constexpr COLORREF kSummaryWhite = RGB(255, 255, 255);
inline constexpr COLORREF kSummaryGreyBlue = RGB(225, 225, 235);

// The pane's class for template 129 and the preview buttons' handling, given to the page
// hosting (called by RegisterPreviewPanels).
void RegisterPreviewWindow();
