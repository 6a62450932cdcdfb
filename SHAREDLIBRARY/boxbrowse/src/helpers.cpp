// Back-end helpers: texts of the language library, the browser's registry settings and
// bitmap files.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <win/fileapi.h>
#include <win/handleapi.h>
#include <win/libloaderapi.h>
#include <win/memoryapi.h>
#include <win/winreg.h>
#include <win/winresource.h>
#include <win/winuser.h>

#include <plat/imaging.h>
#include <plat/unicode.h>

#include <vector>

#include <win/wingdi.h>

#include "boxbrowse/backend.h"
#include "boxbrowse/properties.h"

// Gives the back end its texts, registry settings, bitmap files, network discovery and thumbnail
// squares. The text methods turn codes into string ids for LoadText, which shows a message box and
// returns an empty string when the module or the string is absent. Queued settings wait in memory
// until WriteSettings stores and frees them. The registry and file methods report through an
// optional CSHLIBException, where code 0 means success. The thumbnail methods return bitmaps that
// the caller must delete.
std::string CSHLIBBackEndData::LoadText(UINT id) const {
  char text[257] = {};
  if (!m_hLanguage || LoadStringA(m_hLanguage, id, text, sizeof text) <= 0) {
    MessageBoxW(nullptr, u"Error In Loading String", u"Error", MB_ICONERROR);
    return std::string();
  }
  return text;
}

namespace {
// Callers test this first, because LoadText would show a box of its own for each text and the
// label would come back half built, for example as a bare page number.
bool LanguageMissing(HMODULE language) {
  if (language) return false;
  MessageBoxW(nullptr, u"Loading boxlang.dll is failed", u"Error", MB_ICONERROR);
  return true;
}
}  // namespace

std::string CSHLIBBackEndData::FormatPageLabel(int number) const {
  if (LanguageMissing(m_hLanguage)) return std::string();
  return LoadText(145) + std::to_string(number);
}

std::string CSHLIBBackEndData::FormatDocumentSize(const BoxCollectionItem* item) const {
  if (LanguageMissing(m_hLanguage)) return std::string();
  // Widened to 64 bits and rounded up: 1 byte gives 1, 1024 give 1, 1025 give 2, and a null item
  // gives 0.
  std::uint64_t k = ((item ? static_cast<std::uint64_t>(item->sizeBytes) : 0) + 1023) / 1024;
  // The larger unit cuts the remainder: 9999 stays 9999, while 10999 becomes 10 with text 518.
  if (k >= 10000) return std::to_string(k / 1000) + " " + LoadText(518);
  return std::to_string(k) + " " + LoadText(272);
}

std::string CSHLIBBackEndData::SourceTypeText(DWORD kind) const {
  if (LanguageMissing(m_hLanguage)) return std::string();
  switch (kind) {
    case 0: return LoadText(206);
    case 1: return LoadText(207);
    case 2: return LoadText(208);
    case 3: return LoadText(209);
    case 10: return LoadText(210);
  }
  return std::string();
}

std::string CSHLIBBackEndData::PaperSizeText(DWORD code) const {
  if (LanguageMissing(m_hLanguage)) return std::string();
  // Each range of codes reaches its string ids by a fixed offset: 1 to 4 give 189 to 192, 60 to 66
  // give 484 to 490, but 67 starts at 493. Id 0 marks a code without a text and must not reach
  // LoadText, which would show an error box.
  UINT id = 0;
  if (code >= 1 && code <= 4) id = 188 + code;
  else if (code == 5) id = 288;
  else if (code == 11 || code == 12) id = 182 + code;
  else if (code >= 21 && code <= 24) id = 174 + code;
  else if (code == 25 || code == 26) id = 264 + code;
  else if (code >= 31 && code <= 33) id = 168 + code;
  else if (code == 41) id = 202;
  else if (code == 50 || code == 51) id = 432 + code;
  else if (code >= 60 && code <= 66) id = 424 + code;
  else if (code >= 67 && code <= 69) id = 426 + code;
  return id ? LoadText(id) : std::string();
}

// The entries are moved out of the queue first and freed even after a failure, so nothing is left
// for a second try. The first error stops further writes and is the one reported.
BOOL CSHLIBBackEndData::WriteSettings(const char* key, CSHLIBException* error) {
  std::vector<SettingValue*> queue;
  queue.swap(m_settings);
  HKEY h = nullptr;
  LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, plat::FromUtf8(key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                            nullptr);
  for (SettingValue* v : queue) {
    if (rc == 0) {
      std::u16string name = plat::FromUtf8(v->name ? v->name : "");
      if (v->kind == 0) {
        DWORD n = static_cast<DWORD>(v->value);
        rc = RegSetValueExW(h, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), sizeof n);
      } else {
        std::u16string text = plat::FromUtf8(reinterpret_cast<const char*>(v->value));
        rc = RegSetValueExW(h, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
      }
    }
    std::free(v->name);
    // For kind 0 the same field holds a number, which must not be freed as a pointer.
    if (v->kind == 1) std::free(reinterpret_cast<char*>(v->value));
    delete v;
  }
  if (h) RegCloseKey(h);
  if (error) error->SetError(kBackEndSource, 401, static_cast<DWORD>(rc));
  return rc == 0;
}

// The type found in the registry decides the kind on return, whatever the caller had set. Data of
// another type or of no length leaves the value untouched, though the call still succeeds.
BOOL CSHLIBBackEndData::ReadSetting(const char* key, SettingValue* value, CSHLIBException* error) {
  HKEY h = nullptr;
  LONG rc = RegOpenKeyExW(HKEY_CURRENT_USER, plat::FromUtf8(key).c_str(), 0, KEY_ALL_ACCESS, &h);
  if (rc == 0) {
    std::u16string name = plat::FromUtf8(value->name ? value->name : "");
    DWORD type = 0, size = 0;
    rc = RegQueryValueExW(h, name.c_str(), nullptr, &type, nullptr, &size);
    if (rc == 0 && size > 0 && (type == REG_DWORD || type == REG_SZ)) {
      // Two zero characters past the data: a text of an odd byte count is still terminated.
      std::vector<BYTE> data(size + 2 * sizeof(char16_t));
      rc = RegQueryValueExW(h, name.c_str(), nullptr, &type, data.data(), &size);
      if (rc == 0) {
        // The old text is released only once the new data has been read, so a failed read keeps
        // it. A caller passing kind 1 must hand in null or a text from malloc, and owns the strdup
        // copy that replaces it.
        if (value->kind == 1) std::free(reinterpret_cast<char*>(value->value));
        if (type == REG_DWORD) {
          DWORD n;
          // The spare bytes of the buffer let four bytes be copied even from a shorter value.
          std::memcpy(&n, data.data(), sizeof n);
          value->value = n;
          value->kind = 0;
        } else {
          std::string text = plat::ToUtf8(reinterpret_cast<const char16_t*>(data.data()));
          value->value = reinterpret_cast<std::uintptr_t>(strdup(text.c_str()));
          value->kind = 1;
        }
      }
    }
    RegCloseKey(h);
  }
  if (error) error->SetError(kBackEndSource, 411, static_cast<DWORD>(rc));
  return rc == 0;
}

BOOL CSHLIBBackEndData::DeleteSettingsKey(const char* key, CSHLIBException* error) {
  LONG rc = RegDeleteKeyW(HKEY_CURRENT_USER, plat::FromUtf8(key).c_str());
  if (error) error->SetError(kBackEndSource, 421, static_cast<DWORD>(rc));
  return rc == 0;
}

// Ownership depends on how far the call gets: with codes 87 and 110 the bitmap stays with the
// caller; once the file is open it is freed here, whether the write works or not.
void CSHLIBBackEndData::SaveBitmapAsBmp(HGLOBAL bitmap, const char* path, CSHLIBException* error) {
  plat::imaging::DibView v;
  if (!plat::imaging::ViewDib(bitmap, &v)) {
    if (error) error->SetError(kBackEndSource, 431, 87);
    return;
  }
  HANDLE h = CreateFileW(plat::FromUtf8(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    if (error) error->SetError(kBackEndSource, 432, 110);
    return;
  }
  size_t size = GlobalSize(bitmap);
  unsigned char header[14] = {'B', 'M'};
  auto put32 = [&](int at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) header[at + i] = static_cast<unsigned char>(value >> (8 * i));
  };
  put32(2, static_cast<std::uint32_t>(size + 14));
  // Offset of the pixels from the start of the file: 40 header bytes without a colour table give
  // 54.
  put32(10, static_cast<std::uint32_t>(14 + plat::imaging::DibHeaderBytes(*v.header)));
  DWORD written = 0;
  BOOL ok = WriteFile(h, header, sizeof header, &written, nullptr) &&
            WriteFile(h, GlobalLock(bitmap), static_cast<DWORD>(size), &written, nullptr) && written == size;
  GlobalUnlock(bitmap);
  CloseHandle(h);
  GlobalFree(bitmap);
  if (error) error->SetError(kBackEndSource, 433, ok ? 0 : 29);
}

BOOL RegisterBrowserWindowClass(HINSTANCE instance) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // Starts from the system dialog class, its window procedure included, so that dialogs can run
  // under the new class name.
  if (!GetClassInfoExW(instance, u"#32770", &wc)) return FALSE;
  wc.hInstance = instance;
  wc.lpszClassName = u"TwainFileDownloader";
  return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// The result says whether the value could be read, not whether logging is on. That goes to
// g_bEnableLog, which keeps its former state when the read fails.
BOOL ReadDebugLogSwitch(const char* key) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, plat::FromUtf8(key).c_str(), 0, KEY_ALL_ACCESS, &h) != 0) return 0;
  char16_t text[8] = {};
  DWORD type = 0, size = sizeof text - sizeof(char16_t);
  LONG rc = RegQueryValueExW(h, u"EnableLog", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(h);
  if (rc != 0) return 0;
  g_bEnableLog = type == REG_SZ && std::u16string(text) == u"1" ? 1 : 0;
  return 1;
}

void CSHLIBBackEndData::RunDiscovery() {
  if (!m_hLanguage) {
    MessageBoxW(nullptr, u"Loading boxlang.dll is failed", u"Error", MB_ICONERROR);
    return;
  }
  const std::u16string open1 = plat::FromUtf8(LoadText(359)), open2 = plat::FromUtf8(LoadText(360));
  // An empty title, as LoadText returns on failure, is not searched for, since it would match
  // untitled windows.
  if ((!open1.empty() && FindWindowW(nullptr, open1.c_str())) ||
      (!open2.empty() && FindWindowW(nullptr, open2.c_str()))) {
    MessageBoxW(nullptr, plat::FromUtf8(LoadText(361)).c_str(), plat::FromUtf8(LoadText(355)).c_str(),
                MB_ICONERROR | MB_TASKMODAL);
    return;
  }
  try {
    std::u16string folder = m_strLibraryFolder;
    HMODULE dialogs = nullptr;
    if (g_nHostMode == 1) {
      char16_t windows[MAX_PATH + 1] = {};
      const UINT n = GetWindowsDirectoryW(windows, MAX_PATH + 1);
      folder = std::u16string(windows, n) + u"\\twain_32\\ZKkvscan\\";
      dialogs = LoadLibraryW((folder + u"twaindisclg.dll").c_str());
    }
    HMODULE library = LoadLibraryW((folder + u"twaindisc.dll").c_str());
    using Discover = std::int32_t (*)(std::int32_t);
    auto fn = library ? reinterpret_cast<Discover>(GetProcAddress(library, "DoNetworkDiscovery")) : nullptr;
    if (!fn) {
      MessageBoxW(nullptr, u"could not get the function pointer", u"Error", MB_ICONERROR);
    } else {
      fn(91);
    }
    // DoNetworkDiscovery must have finished its work when it returns, because its code may be
    // unloaded here.
    if (library) FreeLibrary(library);
    if (dialogs) FreeLibrary(dialogs);
  } catch (...) {
  }
}

// ---- Thumbnail squares ----

namespace {

// The sides are 255 divided by 3, by 2 and by 1, matching the divisors MakeThumbnailBitmap applies
// to the picture.
int ThumbnailSide(int kind) { return kind == 1 ? 85 : kind == 2 ? 127 : 255; }

// A memory device context drawing on `bitmap` with a black pen one pixel wide and the white
// brush; the destructor restores and frees it.
class SquarePainter {
 public:
  // Takes over the device context but not the bitmap; bitmap_ keeps the one that was selected
  // before. Members are initialised in declaration order, so pen_ must stay declared ahead of
  // old_pen_.
  SquarePainter(HDC memory, HBITMAP bitmap)
      : dc(memory),
        pen_(CreatePen(PS_SOLID, 1, RGB(0, 0, 0))),
        bitmap_(SelectObject(memory, bitmap)),
        old_pen_(SelectObject(memory, pen_)),
        old_brush_(SelectObject(memory, GetStockObject(WHITE_BRUSH))) {}
  // The former objects go back first, because GDI does not delete a pen that is still selected.
  ~SquarePainter() {
    SelectObject(dc, old_brush_);
    SelectObject(dc, old_pen_);
    SelectObject(dc, bitmap_);
    DeleteObject(pen_);
    DeleteDC(dc);
  }
  SquarePainter(const SquarePainter&) = delete;
  SquarePainter& operator=(const SquarePainter&) = delete;
  HDC dc;

 private:
  HPEN pen_;
  HGDIOBJ bitmap_, old_pen_, old_brush_;
};

}  // namespace

HBITMAP CSHLIBBackEndData::MakeBlankThumbnail(int kind) {
  const int side = ThumbnailSide(kind);
  // A colour bitmap of the screen's depth; no window needs to exist for it.
  HDC memory = CreateCompatibleDC(nullptr);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = side;
  info.bmiHeader.biHeight = side;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = memory ? CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
  if (!bitmap) {
    if (memory) DeleteDC(memory);
    return nullptr;
  }
  BOOL drawn = FALSE;
  {
    // The inner block ends the painter before the bitmap is deleted or returned, so that no device
    // context still holds it.
    SquarePainter paint(memory, bitmap);
    drawn = Rectangle(paint.dc, 0, 0, side, side);
  }
  if (!drawn) {
    DeleteObject(bitmap);
    return nullptr;
  }
  return bitmap;
}

HBITMAP CSHLIBBackEndData::MakeThumbnailBitmap(int kind, const char* path, BOOL keep_size) {
  HANDLE file = CreateFileW(plat::FromUtf8(path ? path : "").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return MakeBlankThumbnail(kind);
  CDib dib;
  const DWORD read = dib.Read(file);
  CloseHandle(file);
  // A file that opens but cannot be read as a bitmap gives null, whereas one that cannot be opened
  // gives the blank square.
  if (read == 0 || !dib.Info() || !dib.Bits()) return nullptr;
  const BITMAPINFOHEADER& header = dib.Info()->bmiHeader;
  const int side = ThumbnailSide(kind);
  int width = header.biWidth;
  int height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
  if (!keep_size) {
    if (kind == 1) width /= 3, height /= 3;
    else if (kind == 2) width /= 2, height /= 2;
  }
  // The square in the file's own format: its header with the square's size, its colour table.
  const std::uint64_t colours =
      header.biBitCount <= 8 ? (header.biClrUsed ? header.biClrUsed : (1ull << header.biBitCount)) : header.biClrUsed;
  const size_t info_size = sizeof(BITMAPINFOHEADER) + static_cast<size_t>(colours) * sizeof(RGBQUAD);
  std::vector<unsigned char> info(info_size);
  // The copy stays inside the block CDib holds, because CDib::Read refuses a file whose colour
  // table is shorter than this count.
  std::memcpy(info.data(), dib.Info(), info_size);
  auto* square = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
  square->biWidth = side;
  square->biHeight = side;
  // The file's image size belongs to the old dimensions; zero is allowed for uncompressed bitmaps.
  square->biSizeImage = 0;
  void* bits = nullptr;
  HDC memory = CreateCompatibleDC(nullptr);
  HBITMAP section =
      memory ? CreateDIBSection(memory, reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS, &bits, nullptr, 0)
             : nullptr;
  if (!section) {
    if (memory) DeleteDC(memory);
    return nullptr;
  }
  BOOL ok = FALSE;
  {
    SquarePainter paint(memory, section);
    ok = Rectangle(memory, 0, 0, side, side);
    const int x = (side - width) / 2, y = (side - height) / 2;
    // A frame one pixel outside the picture. For kind 1 and a 200 by 255 file the picture is 66 by
    // 85, x is 9, and the frame's vertical edges fall on columns 8 and 75, as Rectangle leaves out
    // its right edge.
    if (ok && !keep_size) ok = Rectangle(memory, x - 1, y - 1, x + width + 1, y + height + 1);
    if (ok) {
      SetStretchBltMode(memory, COLORONCOLOR);
      // A picture under 3 pixels wide shrinks to width 0 for kind 1; a zero result is then no
      // failure and the square is kept.
      ok = StretchDIBits(memory, x, y, width, height, 0, 0, header.biWidth,
                         header.biHeight < 0 ? -header.biHeight : header.biHeight, dib.Bits(), dib.Info(),
                         DIB_RGB_COLORS, SRCCOPY) != 0 ||
           width == 0 || height == 0;
    }
  }
  if (!ok) {
    DeleteObject(section);
    return nullptr;
  }
  return section;
}
