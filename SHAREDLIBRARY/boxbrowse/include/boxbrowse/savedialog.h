// The save dialog of a download: the platform's Save As dialog with a compression choice and a
// halving check box below it, and its own check of the chosen name.
#pragma once

#include <afx/afxdlgs.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

// What the chosen pages are, besides the three uniformity flags: some page is fetched as a
// bitmap (its source kind is neither 2 nor 3), and some such page is not black-and-white.
extern std::atomic<int> g_bOtherSource, g_bOtherSourceNotMono;

class CSaveFileDialog : public CFileDialog {
  DECLARE_MESSAGE_MAP()
 public:
  // `filter`: "Name|*.ext|...|" as the download command builds it; `language`: the browser's
  // boxlang (not freed here); null leaves the platform's standard name check.
  CSaveFileDialog(BOOL open, const char16_t* def_ext, const char16_t* file_name, DWORD flags, const char16_t* filter,
                  CWnd* parent, HMODULE language);
  const std::string& Extension() const { return m_strExtension; }
  BOOL OnInitDialog() override;
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnCompressionChange();

  // The folder with its folder shortcuts resolved: the deepest level holding "target.lnk"
  // that points somewhere gives that target, followed by the levels below it.
  static std::u16string ResolveFolderShortcuts(const std::u16string& folder);
  // The target of a shortcut file (".lnk" added when the path has none); empty on failure.
  static std::u16string ResolveShortcut(std::u16string path);

 protected:
  BOOL OnFileNameOK() override;

 private:
  HMODULE m_hLanguage;
  std::string m_strExtension;
  std::vector<std::pair<std::u16string, std::u16string>> m_types;  // shown text, pattern
};

// The type list of a download: single-page TIFF, multi-page TIFF, PDF, and JPEG unless every
// chosen page is black-and-white.
std::u16string BuildSaveTypeList();
// A device's document name as a file name: characters that a file name cannot hold, control
// characters, and the names "." and "..", become "_".
std::u16string ProposedFileName(const std::string& document_name);
// Runs the save dialog for `document_name` and, on OK, sets the download's target path (quotes
// removed), extension and type. FALSE when the user cancelled.
BOOL RunSaveDialog(CWnd* parent, const std::string& document_name);
