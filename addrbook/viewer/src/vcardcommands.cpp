// The vCard import and export commands of the main window: one contact between a vCard file
// and a book, through the person object and its vCard stream. They run on the window's
// thread under the wait cursor.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "abmanager/frame.h"
#include "afx/afxdlgs.h"
#include "csv.h"
#include "language.h"
#include "listing.h"
#include "plat/codepage.h"
#include "plat/filestream.h"
#include "plat/unicode.h"
#include "resource.h"
#include "win/cdosys.h"
#include "win/commctrl.h"
#include "win/fileapi.h"
#include "win/objbase.h"
#include "win/oleauto.h"
#include "win/processenv.h"
#include "win/winnls.h"
#include "win/winuser.h"
#include "window.h"

namespace abviewer {

namespace {

using contactdb::ContactRecord;

// Language text ids for the message boxes. kNoNameOrAddress answers two different checks of the
// import: a card with neither a first nor a last name, and a card left with neither a first fax
// number nor an e-mail address.
inline constexpr UINT kBadExtension = 383, kNoComponents = 384, kNotWritten = 385, kNotStored = 345;
inline constexpr UINT kNoNameOrAddress = 387;

// Both commands declare it first, so it is destroyed last and the cursor stays until the libraries
// are let go. viewerutil.h declares the same name in abviewer; including that header here would
// make the unqualified name ambiguous.
class WaitCursor {
 public:
  WaitCursor() : previous_(::SetCursor(::LoadCursorW(nullptr, IDC_WAIT))) {}
  ~WaitCursor() { ::SetCursor(previous_); }

 private:
  HCURSOR previous_;
};

// The current directory, put back when the command's file dialog is done.
class KeptDirectory {
 public:
  // Built before the file dialog, since browsing can change the process's current directory. An
  // empty path_ means that the directory could not be read, and Restore then does nothing.
  KeptDirectory() {
    char16_t buffer[MAX_PATH] = {};
    if (GetCurrentDirectoryW(MAX_PATH, buffer)) path_ = buffer;
  }
  void Restore() const {
    if (!path_.empty()) SetCurrentDirectoryW(path_.c_str());
  }

 private:
  std::u16string path_;
};

// The object model for the command's length.
class ComSession {
 public:
  // S_FALSE (already initialised on this thread) counts as success and must be balanced by
  // CoUninitialize; a failed call must not be, hence ok_. Declare the session before any interface
  // holder in the same scope: destruction runs backwards, so the interfaces are released while the
  // object model is still up.
  ComSession() : ok_(SUCCEEDED(CoInitialize(nullptr))) {}
  ~ComSession() {
    if (ok_) CoUninitialize();
  }
  explicit operator bool() const { return ok_; }

 private:
  bool ok_;
};

// Owns one interface reference and releases it when the scope ends, on the early returns too.
// Out() does not release a pointer already held, so fill each holder once.
template <class T>
struct Released {
  T* p = nullptr;
  ~Released() {
    if (p) p->Release();
  }
  void** Out() { return reinterpret_cast<void**>(&p); }
};

// Owns a BSTR. The length is passed on allocation, so the text needs no terminator, and
// SysFreeString accepts null, so an empty object may be destroyed. Out() overwrites without
// freeing: hand it to a getter from a default-constructed object only, as the import loop does
// with a new one each round.
class Bstr {
 public:
  explicit Bstr(std::u16string_view text) : b_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  Bstr() = default;
  ~Bstr() { SysFreeString(b_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR get() const { return b_; }
  BSTR* Out() { return &b_; }

 private:
  BSTR b_ = nullptr;
};

// Builds the dialog's filter as pairs of label and pattern, parted by bars and ended by two. With
// the texts A and B it gives "A (*.vcf)|*.vcf|B (*.*)|*.*||".
std::u16string Filter(HMODULE lang, HWND owner) {
  char vcf_files[256] = {}, all_files[256] = {};
  LoadLanguageString(owner, lang, 436, vcf_files, sizeof vcf_files);
  LoadLanguageString(owner, lang, 433, all_files, sizeof all_files);
  return plat::FromAnsi(std::string(vcf_files) + " (*.vcf)|*.vcf|" + all_files + " (*.*)|*.*||");
}

// The length search stops at `width`, so a record field filled to its last byte without a
// terminator is not read past its end.
std::u16string Wide(const char* field, std::size_t width) { return plat::FromAnsi({field, strnlen(field, width)}); }

// The "FN" line as the card writes its texts: UTF-8, escaped, folded at 75 octets between
// characters.
std::string FormattedNameLine(const char* display_name, std::size_t width) {
  std::string value;
  const std::u16string text = Wide(display_name, width);
  // Line breaks become a literal \n, with CR LF counted as one break, and backslash, comma and
  // semicolon get a backslash before them: "Lee, Ann" becomes "Lee\, Ann". A high surrogate is
  // converted together with the unit after it, because half a pair has no UTF-8 form of its own;
  // the index then skips that second unit.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      value += "\\n";
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      continue;
    }
    if (c == u'\\' || c == u',' || c == u';') value += '\\';
    value += plat::ToUtf8(text.substr(i, 1 + (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size())));
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) ++i;
  }
  const std::string line = "FN:" + value;
  std::string out;
  // The first piece has room for 75 octets, later ones for 74 because their leading space counts
  // too: an ASCII line of 200 octets is cut into 75, 74 and 51. A cut that falls on a UTF-8
  // continuation byte (10xxxxxx) moves back to the start of that character. The breaks are bare \n
  // here; the export turns the whole text to CR LF at the end.
  for (std::size_t at = 0, room = 75;; room = 74) {
    std::size_t cut = std::min(line.size(), at + room);
    while (cut < line.size() && cut > at && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    out.append(line, at, cut - at);
    at = cut;
    if (at >= line.size()) break;
    out += "\n ";
  }
  return out + "\n";
}

}  // namespace

// The root is selected first, so that the selection does not sit on a node about to go. The group
// folder is found as the first child of books_[5], which holds because BuildTree inserts a book's
// folder before its other nodes. Deleting the first child until none is left empties the folder
// and keeps the folder itself.
void CAddressViewerDlg::ClearImportBranch() {
  HWND tree = ::GetDlgItem(m_hWnd, IDC_BOOK_TREE);
  SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(root_));
  HTREEITEM groups =
      reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(books_[5])));
  while (HTREEITEM child = reinterpret_cast<HTREEITEM>(
             SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(groups))))
    SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(child));
}

// Replaces the Import book by the one contact of the chosen card: the old book files are deleted,
// the card is loaded into a person object, its properties are copied to a record, and the record
// is checked and added. Failures after the card has been opened clear the Import branch again, so
// the tree shows no groups of the book that was deleted.
void CAddressViewerDlg::OnImportVCard() {
  WaitCursor wait;
  LanguageLibrary lang(m_hWnd);
  if (!lang) return;
  auto message = [&](UINT text, UINT icon) {
    ShowLanguageMessage(m_hWnd, text, text::kCaption, icon, &bMessageBoxOpen);
  };
  abmanager::LoadedLibrary db(u"contactdb.dll");
  if (!db) return message(text::kNoDatabase, MB_ICONEXCLAMATION);
  auto open = db.Get<std::int32_t (*)(const char*, char)>("Open");
  auto close = db.Get<void (*)()>("Close");
  auto add = db.Get<std::int32_t (*)(ContactRecord*, std::int32_t, std::int32_t, const char*)>("AddNewContact");
  if (!open || !close || !add) return message(text::kNoMemory, MB_ICONERROR);

  char title[256] = {};
  LoadLanguageString(m_hWnd, lang.Module(), 72, title, sizeof title);
  const std::u16string wide_title = plat::FromAnsi(title), filter = Filter(lang.Module(), m_hWnd);
  KeptDirectory directory;
  CFileDialog chooser(TRUE, u"vcf", nullptr, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY, filter.c_str(),
                      this);
  // The dialog structure keeps only this pointer, so wide_title has to outlive DoModal.
  chooser.m_ofn.lpstrTitle = wide_title.c_str();
  if (chooser.DoModal() != IDOK) return;
  directory.Restore();
  const std::u16string path = chooser.GetPathName().str();
  const std::size_t dot = path.rfind(u'.');
  if (dot == std::u16string::npos || path.substr(dot + 1) != u"vcf") return message(kBadExtension, MB_ICONERROR);
  ClearImportBranch();

  const std::u16string profile = abmanager::ProfileFolder();
  if (profile.empty()) return message(text::kNoProfile, MB_ICONERROR);
  char contacts[256] = {}, groups[256] = {};
  LoadLanguageString(m_hWnd, lang.Module(), text::kImportContacts, contacts, sizeof contacts);
  LoadLanguageString(m_hWnd, lang.Module(), text::kImportContacts + 1, groups, sizeof groups);
  // A book file that does not exist is no error; one that exists and cannot be deleted stops the
  // import. This runs before the card is read, so a card refused later still leaves the former
  // import gone.
  for (const char* name : {contacts, groups}) {
    const std::u16string book = profile + u"\\abviewer\\" + plat::FromAnsi(name);
    if (GetFileAttributesW(book.c_str()) != INVALID_FILE_ATTRIBUTES && !DeleteFileW(book.c_str()))
      return message(text::kOpenFailed, MB_ICONERROR);
  }

  // Value-initialised, so every field starts as zeros. The copy loop below relies on it: it writes
  // at most width - 1 bytes and no terminator.
  auto record = std::make_unique<ContactRecord>();
  {
    ComSession com;
    Released<_Stream> stream, card;
    Released<IPerson> person;
    if (!com || FAILED(CoCreateInstance(CLSID_Stream, nullptr, CLSCTX_INPROC_SERVER, IID__Stream, stream.Out())) ||
        FAILED(CoCreateInstance(CLSID_Person, nullptr, CLSCTX_INPROC_SERVER, IID_IPerson, person.Out())) ||
        FAILED(person.p->GetVCardStream(&card.p)) || !card.p) {
      message(kNoComponents, MB_ICONEXCLAMATION);
      ClearImportBranch();
      return;
    }
    // A card that does not read leaves the texts empty: the checks below tell.
    Bstr file(path);
    // Flush commits the loaded text to the person object; without it the getters below would not
    // see the card.
    card.p->LoadFromFile(file.get());
    card.p->Flush();
    const struct {
      HRESULT (STDMETHODCALLTYPE IPerson::*get)(BSTR*);
      char* field;
      std::size_t width;
    } texts[] = {
        {&IPerson::get_FirstName, record->first_name, sizeof record->first_name},
        {&IPerson::get_LastName, record->last_name, sizeof record->last_name},
        {&IPerson::get_Company, record->company_name, sizeof record->company_name},
        {&IPerson::get_WorkFax, record->first_fax, sizeof record->first_fax},
        {&IPerson::get_HomeFax, record->second_fax, sizeof record->second_fax},
        {&IPerson::get_Email, record->email, sizeof record->email},
        {&IPerson::get_NamePrefix, record->prefix, sizeof record->prefix},
        {&IPerson::get_NameSuffix, record->suffix, sizeof record->suffix},
        {&IPerson::get_FileAs, record->display_name, sizeof record->display_name},
    };
    // A getter that fails or gives a null string leaves its field empty. The text is cut at a
    // character boundary of the code page, so a double-byte character is not stored by half.
    for (const auto& t : texts) {
      Bstr value;
      if (FAILED((person.p->*t.get)(value.Out())) || !value.get()) continue;
      const std::string bytes =
          plat::CutAtCharacter(codepage_, plat::ToAnsi({value.get(), SysStringLen(value.get())}), t.width - 1);
      std::memcpy(t.field, bytes.data(), bytes.size());
    }
  }

  if (!record->first_name[0] && !record->last_name[0]) {
    message(kNoNameOrAddress, MB_ICONEXCLAMATION);
    return ClearImportBranch();
  }
  // The fax numbers are filtered before the address check, so a first number emptied here counts
  // as missing. A second fax number alone does not satisfy that check.
  csv::ClearUnlessAllIn(record->first_fax, sizeof record->first_fax, csv::kFaxSet, codepage_);
  csv::ClearUnlessAllIn(record->second_fax, sizeof record->second_fax, csv::kFaxSet, codepage_);
  if (!record->first_fax[0] && !record->email[0]) {
    message(kNoNameOrAddress, MB_ICONEXCLAMATION);
    return ClearImportBranch();
  }
  if (open(contacts, 'w') != contactdb::kOk) {
    close();
    if (open(contacts, 'w') != contactdb::kOk) {
      message(text::kOpenFailed, MB_ICONERROR);
      return ClearImportBranch();
    }
  }
  record->contact_key = 0;
  // The book is closed before the Import node is selected, because listing a book opens and closes
  // the database itself.
  if (add(record.get(), 0, 2, contacts) == contactdb::kOk) {
    close();
    HWND tree = ::GetDlgItem(m_hWnd, IDC_BOOK_TREE);
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(books_[5]));
    ::SetFocus(tree);
    return;
  }
  message(kNotStored, MB_ICONERROR);
  ClearImportBranch();
  close();
}

// Writes the first selected contact as a card. The list row gives just the key; the full record is
// read from the book, put into a person object and saved to a temporary file, which is then copied
// to the chosen path with the formatted name added.
void CAddressViewerDlg::OnExportVCard() {
  WaitCursor wait;
  LanguageLibrary lang(m_hWnd);
  if (!lang) return;
  auto message = [&](UINT text) {
    ShowLanguageMessage(m_hWnd, text, text::kCaption, MB_ICONEXCLAMATION, &bMessageBoxOpen);
  };
  abmanager::LoadedLibrary db(u"contactdb.dll");
  if (!db) return message(text::kNoDatabase);
  auto open = db.Get<std::int32_t (*)(const char*, char)>("Open");
  auto close = db.Get<void (*)()>("Close");
  auto get = db.Get<std::int32_t (*)(ContactRecord*)>("GetContact");
  if (!open || !close || !get) return message(text::kNoMemory);

  char title[256] = {};
  LoadLanguageString(m_hWnd, lang.Module(), 76, title, sizeof title);
  const std::u16string wide_title = plat::FromAnsi(title), filter = Filter(lang.Module(), m_hWnd);
  KeptDirectory directory;
  std::u16string path;
  // A path of 253 characters is accepted; from 254 on the message is shown and the dialog opens
  // again. Cancelling leaves the command before anything is read or written.
  for (;;) {
    CFileDialog chooser(FALSE, u"vcf", nullptr, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOREADONLYRETURN,
                        filter.c_str(), this);
    chooser.m_ofn.lpstrTitle = wide_title.c_str();
    if (chooser.DoModal() != IDOK) return;
    path = chooser.GetPathName().str();
    if (path.size() <= 253) break;
    message(314);
  }
  directory.Restore();

  // The book of the selected node: by its kind, or by its parent's for a group node.
  HWND tree = ::GetDlgItem(m_hWnd, IDC_BOOK_TREE);
  auto data_of = [&](HTREEITEM item) -> LPARAM { return item ? TreeItemData(tree, item) : 0; };
  HTREEITEM selected = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  HTREEITEM parent = selected ? reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_PARENT,
                                                                         reinterpret_cast<LPARAM>(selected)))
                              : nullptr;
  const LPARAM kind = data_of(selected), parent_kind = parent ? data_of(parent) : 0;
  // A group node carries its own key as data, so its book is told by the parent's data. The search
  // book has no group folder: its -1 cannot match the 0 that stands for a missing parent.
  const struct {
    LPARAM branch, all, folder;
    UINT book;
  } books[] = {{node::kPrivate, node::kPrivateAll, node::kPrivateGroups, 148},
               {node::kDevice, node::kOneTouch, node::kDeviceGroups, 150},
               {node::kMapi, node::kMapiAll, 1010, 152},
               {node::kOutlook, node::kOutlookAll, 1011, 154},
               {node::kSearch, node::kSearchAll, -1, 156},
               {node::kImport, node::kImportAll, node::kImportGroups, 157}};
  char book[256] = {};
  for (const auto& b : books) {
    if (selected && (kind == b.branch || kind == b.all || parent_kind == b.folder)) {
      LoadLanguageString(m_hWnd, lang.Module(), b.book, book, sizeof book);
      break;
    }
  }
  if (open(book, 'r') != contactdb::kOk) {
    close();
    if (open(book, 'r') != contactdb::kOk) return message(text::kOpenFailed);
  }
  auto record = std::make_unique<ContactRecord>();
  HWND list = ::GetDlgItem(m_hWnd, IDC_CONTACT_LIST);
  const int row = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  LVITEMW it{};
  it.mask = LVIF_PARAM;
  it.iItem = row;
  // Without a selected row there is no contact to read: the read's message, nothing written.
  if (row < 0 || !SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)) || !it.lParam) {
    close();
    return message(text::kMissingExport);
  }
  record->contact_key = reinterpret_cast<const ContactListRow*>(it.lParam)->contact_key;
  if (get(record.get()) != contactdb::kOk) {
    close();
    return message(text::kMissingExport);
  }
  close();

  const std::u16string profile = abmanager::ProfileFolder();
  const std::u16string temporary = profile.empty() ? std::u16string() : profile + u"\\Temp.vcf";
  {
    ComSession com;
    Released<_Stream> stream, card;
    Released<IPerson> person;
    if (!com || FAILED(CoCreateInstance(CLSID_Stream, nullptr, CLSCTX_INPROC_SERVER, IID__Stream, stream.Out())) ||
        FAILED(CoCreateInstance(CLSID_Person, nullptr, CLSCTX_INPROC_SERVER, IID_IPerson, person.Out())))
      return message(kNotWritten);
    // The display name is not in this table; it reaches the card as the FN line added during the
    // copy. The stream is asked for after these calls, so that it holds the values put here.
    const struct {
      HRESULT (STDMETHODCALLTYPE IPerson::*put)(BSTR);
      const char* field;
      std::size_t width;
    } texts[] = {
        {&IPerson::put_FirstName, record->first_name, sizeof record->first_name},
        {&IPerson::put_LastName, record->last_name, sizeof record->last_name},
        {&IPerson::put_Company, record->company_name, sizeof record->company_name},
        {&IPerson::put_WorkFax, record->first_fax, sizeof record->first_fax},
        {&IPerson::put_HomeFax, record->second_fax, sizeof record->second_fax},
        {&IPerson::put_Email, record->email, sizeof record->email},
        {&IPerson::put_NamePrefix, record->prefix, sizeof record->prefix},
        {&IPerson::put_NameSuffix, record->suffix, sizeof record->suffix},
    };
    for (const auto& t : texts) {
      Bstr value(Wide(t.field, t.width));
      (person.p->*t.put)(value.get());
    }
    if (FAILED(person.p->GetVCardStream(&card.p)) || !card.p) return message(kNotWritten);
    Bstr file(temporary);
    if (temporary.empty() || FAILED(card.p->SaveToFile(file.get(), adSaveCreateOverWrite))) {
      card.p->Close();
      return message(kNotWritten);
    }
    card.p->Close();
  }

  // The card copied as text, the formatted name after its second line.
  plat::FileStream in, out;
  if (!in.Open(temporary, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING) ||
      !out.Open(path, GENERIC_WRITE, 0, CREATE_ALWAYS)) {
    in.Close();
    DeleteFileW(temporary.c_str());
    return message(kNotWritten);
  }
  std::string text;
  {
    csv::FileSource source(std::move(in));  // closed before the file is deleted
    csv::TextReader reader(&source);
    char line[256];
    // n counts the reads, so the FN line goes in once, straight after the second one. A card with
    // fewer than two reads gets none.
    for (int n = 0; reader.Gets(line, sizeof line) > 0; ++n) {
      text += line;
      if (n == 1) text += FormattedNameLine(record->display_name, sizeof record->display_name);
    }
  }
  const std::string bytes = csv::ToCrLf(text);
  const bool written = out.Write(bytes.data(), bytes.size());
  out.Close();
  DeleteFileW(temporary.c_str());
  if (!written) message(kNotWritten);
}

}  // namespace abviewer
