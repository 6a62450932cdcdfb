// The property sheet of a box, folder, document or page, and the bitmap-file reader that the
// page's picture uses.
#pragma once

#include <afx/afxdlgs.h>
#include <afx/afxwin.h>

#include <atomic>
#include <string>

#include "boxbrowse/backend.h"

// The position of the page whose properties the page sheet shows, in the current document.
extern std::atomic<int> g_nPropertyPageIndex;
// 1 when the document list's selection is the current one (the box page then asks for the
// box password).
extern std::atomic<int> g_bListFocus;

// The date in the short date format and the time in the time format of the system's default
// locale (no user overrides), joined by a blank; empty when the date cannot be formatted.
std::string FormatDateTime(const SYSTEMTIME& time);

// A bitmap file in memory: the information header with its colour table, and the pixel bits.
class CDib {
 public:
  CDib() = default;
  ~CDib() { Empty(); }
  CDib(const CDib&) = delete;
  CDib& operator=(const CDib&) = delete;
  void Empty();
  // Reads a bitmap file: the bytes taken, or 0 (the object left empty) when the file is short,
  // not a bitmap, or its header, colour table or pixel offset do not fit the file.
  DWORD Read(HANDLE file);
  DWORD Read(const std::u16string& path);
  const BITMAPINFO* Info() const { return static_cast<const BITMAPINFO*>(m_pInfo); }
  const void* Bits() const { return m_pBits; }

 private:
  HPALETTE m_hPalette = nullptr;  // never set by the reader; deleted when set
  HGLOBAL m_hBits = nullptr;
  HGLOBAL m_hInfo = nullptr;
  void* m_pBits = nullptr;
  void* m_pInfo = nullptr;
};

// The sheet: no Apply button, a Help button; OK stands where Cancel was, Cancel is hidden.
class CSHLIBPropertySheet : public CPropertySheet {
 public:
  CSHLIBPropertySheet(const char16_t* caption, BOOL hosted_by_twain, CWnd* parent = nullptr, UINT select = 0);
  BOOL OnInitDialog() override;
  // Opens the browser's help file at `context`.
  static void ShowHelp(HWND owner, DWORD context);

 private:
  BOOL m_bHostedByTwain;
};

// What every page shares: its language library reference, tab title, help and the failure
// message that ends the whole sheet.
class CBoxSheetPage : public CPropertyPage {
 public:
  CBoxSheetPage(UINT templ, UINT title);
  ~CBoxSheetPage() override;
  void OnHelp() override { CSHLIBPropertySheet::ShowHelp(nullptr, 16384); }

 protected:
  // "<text>\n<message>\n" (and text 356 when the connection is gone), then the sheet ends.
  void FailAndEnd(UINT text, CSHLIBException& error);
  void EndSheet();
  void SetLabels(const std::pair<int, UINT>* labels, size_t count);
  void SetValue(int control, const std::string& text);
  // Bitmap `id` drawn at (x, y) of control `frame` with magenta as its transparent colour.
  void DrawPicture(int frame, UINT id, int x, int y);
  // The device's name, or its address when it has none, and the current box's name.
  static std::string DeviceText();
  static std::string BoxName();

  HMODULE m_hLanguage = nullptr;
  std::u16string m_strTitle;
};

class CBoxProperty : public CBoxSheetPage {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CBoxProperty(CWnd* browser) : CBoxSheetPage(4144, 524), m_pBrowser(browser) {}
  BOOL OnInitDialog() override;
  afx_msg void OnPaint();
  // The number and name text: "007 Scans" for box 7, the name alone for box 0.
  static std::string NumberAndName(std::uint32_t number, const char* name);

 private:
  CWnd* m_pBrowser;
};

class CSHLIBFolderProperty : public CBoxSheetPage {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CSHLIBFolderProperty(CWnd* browser) : CBoxSheetPage(4145, 524), m_pBrowser(browser) {}
  BOOL OnInitDialog() override;
  afx_msg void OnPaint();

 private:
  CWnd* m_pBrowser;
};

class CDocumentProperty : public CBoxSheetPage {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CDocumentProperty(CWnd* browser) : CBoxSheetPage(4038, 524), m_pBrowser(browser) {}
  BOOL OnInitDialog() override;
  afx_msg void OnPaint();
  // The picture of a document by its source kind; 0 for a kind without one.
  static UINT PictureOf(std::uint32_t source_kind);

 private:
  CWnd* m_pBrowser;
  UINT m_nPicture = 0;
};

class CSHLIBPageProperty : public CBoxSheetPage {
  DECLARE_MESSAGE_MAP()
 public:
  CSHLIBPageProperty();
  ~CSHLIBPageProperty() override;
  BOOL OnInitDialog() override;
  afx_msg void OnPaint();
  const std::string& PicturePath() const { return m_strPicture; }

 private:
  std::string m_strPicture;
};

// Texts by size: below 10,000 the value and text 272, otherwise the value / 1,000 and text 518.
std::string SizeText(std::uint64_t kilobytes);
