// Settings files. Reads and writes go through the file calls, so they honour the share modes of
// other opens.
//
// The parsed files are kept per process, one entry per file on the host. A kept file is used
// while the file's identity, size and change times are the ones it was read with, and either
// were already in the past then by more than the file system's time granularity or no writer
// has touched the file since, by the machine-wide count of writes; otherwise the bytes are read
// again and the parse is reused only when they are the same. So a change by any writer, in
// this process or another, is seen.
//
// Writes are kept behind: the first write holds the file (open without write sharing) and later
// ones change only the parse. The changes reach the file, from the first byte that differs, on a
// flush call (all arguments null), when another handle is opened on the file or it is moved or
// deleted, when another process reads or writes it (through the machine-wide record below), at a
// change of the system root, and at a normal exit.
#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/handles.h"
#include "file_internal.h"

#include "plat/codepage.h"
#include "plat/sysroot.h"
#include "plat/unicode.h"
#include "win/fileapi.h"
#include "win/inifile.h"
#include "win/winnls.h"

namespace {

constexpr const char16_t* kWinIni = u"win.ini";
constexpr int kOpenTries = 200;  // ~2 s of waiting for another writer
constexpr auto kOpenPause = std::chrono::milliseconds(10);

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && (IsBlank(s.back()) || s.back() == u'\r')) s.remove_suffix(1);
  return s;
}

enum class Kind { Other, Comment, Section, Key };

struct Line {
  std::u16string text;
  Kind kind = Kind::Other;
  // The section or key name and the trimmed value of a key line, as places in `text`.
  std::uint32_t name_at = 0, name_size = 0, value_at = 0, value_size = 0;
  // The text in the file's encoding: not yet known, the text itself (ASCII in an ANSI file), or
  // `encoded`.
  enum class Bytes : std::uint8_t { Unknown, Ascii, Encoded } bytes = Bytes::Unknown;
  std::string encoded;

  std::u16string_view name() const { return std::u16string_view(text).substr(name_at, name_size); }
  std::u16string_view value() const { return std::u16string_view(text).substr(value_at, value_size); }
};

void Classify(Line& l) {
  const std::u16string_view all(l.text);
  const std::u16string_view t = Trim(all);
  l.bytes = Line::Bytes::Unknown;
  l.encoded.clear();
  l.name_at = l.name_size = l.value_at = l.value_size = 0;
  auto place = [&](std::u16string_view part, std::uint32_t* at, std::uint32_t* size) {
    *at = static_cast<std::uint32_t>(part.data() - all.data());
    *size = static_cast<std::uint32_t>(part.size());
  };
  if (t.empty()) {
    l.kind = Kind::Other;
  } else if (t[0] == u';') {
    l.kind = Kind::Comment;
  } else if (t[0] == u'[') {
    const std::size_t close = t.find(u']');
    l.kind = Kind::Section;
    place(Trim(t.substr(1, close == std::u16string_view::npos ? std::u16string_view::npos : close - 1)), &l.name_at,
          &l.name_size);
  } else {
    l.kind = Kind::Key;
    const std::size_t eq = t.find(u'=');
    place(Trim(t.substr(0, eq)), &l.name_at, &l.name_size);
    if (eq != std::u16string_view::npos) place(Trim(t.substr(eq + 1)), &l.value_at, &l.value_size);
  }
}

bool IsAscii(std::u16string_view s) {
  for (char16_t c : s)
    if (c >= 0x80) return false;
  return true;
}

// Names compared as the settings calls compare them: without case (plat::UpperChar, ASCII here).
char16_t Upper(char16_t c) {
  if (c < 0x80) return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
  return plat::UpperChar(c);
}
bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && Upper(a[i]) != Upper(b[i])) return false;
  return true;
}
struct NoCaseHash {
  using is_transparent = void;
  std::size_t operator()(std::u16string_view s) const {
    std::size_t h = 14695981039346656037ull;
    for (char16_t c : s) h = (h ^ Upper(c)) * 1099511628211ull;
    return h;
  }
};
struct NoCaseEqual {
  using is_transparent = void;
  bool operator()(std::u16string_view a, std::u16string_view b) const { return SameName(a, b); }
};

struct IniFile {
  std::vector<Line> lines;
  bool utf16 = false;
  // The ANSI code page the file is read and written in: looked up at a read of the file and in
  // a write call whose text needs it. ASCII is the same in every page, so a call that writes
  // only ASCII, into a file whose lines not yet encoded are all ASCII, needs none.
  UINT cp = CP_ACP;
  bool page_current = false;    // `cp` looked up in the current write call
  bool unencoded_ansi = false;  // some line not yet encoded holds other characters than ASCII
  std::u16string eol = u"\r\n";
  // First header of each section name, built when first needed and kept while lines are only
  // added after the last header.
  mutable std::unordered_map<std::u16string, long, NoCaseHash, NoCaseEqual> sections;
  mutable bool sections_valid = false;
  mutable long last_header = -1;

  void Parse(const std::string& bytes) {
    std::u16string text;
    unencoded_ansi = false;
    utf16 = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
            static_cast<unsigned char>(bytes[1]) == 0xFE;
    if (utf16) {
      for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                      (static_cast<unsigned char>(bytes[i + 1]) << 8));
    } else {
      cp = GetACP();
      text = plat::DecodeCodePage(cp, bytes).value_or(std::u16string());
      unencoded_ansi =
          std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    }
    const std::size_t first_lf = text.find(u'\n');
    if (first_lf != std::u16string::npos && (first_lf == 0 || text[first_lf - 1] != u'\r')) eol = u"\n";
    lines.clear();
    lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), u'\n')) + 1);
    std::size_t i = 0;
    while (i < text.size()) {
      std::size_t j = text.find(u'\n', i);
      if (j == std::u16string::npos) j = text.size();
      std::u16string l = text.substr(i, j - i);
      if (!l.empty() && l.back() == u'\r') l.pop_back();
      lines.push_back(Line{std::move(l)});
      i = j + 1;
    }
    for (auto& l : lines) Classify(l);
    if (!utf16 && !unencoded_ansi)
      for (auto& l : lines) l.bytes = Line::Bytes::Ascii;
    sections_valid = false;
  }

  // Starts a write call: the code page is looked up again when the call needs it, and at once
  // when lines read earlier are still to be encoded in it.
  void StartWrite() {
    page_current = false;
    if (!utf16 && unencoded_ansi) CurrentPage();
  }
  void CurrentPage() {
    if (page_current) return;
    cp = GetACP();
    page_current = true;
  }

  // A line of the given text, as a read of the file would give it back: a character the ANSI
  // code page does not have reads back as what it was written as.
  Line MakeLine(std::u16string text) {
    Line l;
    if (utf16) {
      l.text = std::move(text);
      Classify(l);
    } else if (IsAscii(text)) {
      l.text = std::move(text);
      Classify(l);
      l.bytes = Line::Bytes::Ascii;
    } else {
      CurrentPage();
      std::string encoded = Encode(text);
      l.text = plat::DecodeCodePage(cp, encoded).value_or(std::u16string());
      Classify(l);
      l.encoded = std::move(encoded);
      l.bytes = Line::Bytes::Encoded;
    }
    return l;
  }

  std::string Encode(std::u16string_view text) const {
    if (!utf16) return plat::EncodeCodePage(cp, text).value_or(std::string());
    std::string out;
    out.reserve(text.size() * 2);
    for (char16_t c : text) {
      out += static_cast<char>(c & 0xFF);
      out += static_cast<char>(c >> 8);
    }
    return out;
  }

  // The file's bytes; each line is encoded once and again only after it changes.
  std::string Serialize() {
    const std::string end = Encode(eol);
    std::size_t size = utf16 ? 2 : 0;
    for (auto& l : lines) {
      if (l.bytes == Line::Bytes::Unknown) {
        l.encoded = Encode(l.text);
        l.bytes = Line::Bytes::Encoded;
      }
      size += (l.bytes == Line::Bytes::Ascii ? l.text.size() : l.encoded.size()) + end.size();
    }
    unencoded_ansi = false;
    std::string out;
    out.reserve(size);
    if (utf16) out = "\xFF\xFE";
    for (const auto& l : lines) {
      if (l.bytes == Line::Bytes::Ascii) {
        const std::size_t at = out.size();
        out.resize(at + l.text.size());
        std::copy(l.text.begin(), l.text.end(), out.begin() + static_cast<long>(at));
      } else {
        out += l.encoded;
      }
      out += end;
    }
    return out;
  }

  // Index of the first section header named `name`, or -1.
  long FindSection(std::u16string_view name) const {
    name = Trim(name);
    if (!sections_valid) {
      sections.clear();
      last_header = -1;
      for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].kind == Kind::Section) {
          sections.emplace(lines[i].name(), static_cast<long>(i));
          last_header = static_cast<long>(i);
        }
      sections_valid = true;
    }
    auto it = sections.find(name);
    return it == sections.end() ? -1 : it->second;
  }
  // Lines change: `at` is the first line whose index moves (or that is new). Headers before
  // it keep their places.
  void Changed(std::size_t at) {
    if (static_cast<long>(at) <= last_header) sections_valid = false;
  }
  void Insert(std::size_t at, Line line) {
    Changed(at);
    const bool header = line.kind == Kind::Section;
    lines.insert(lines.begin() + static_cast<long>(at), std::move(line));
    if (header && sections_valid) {
      sections.emplace(lines[at].name(), static_cast<long>(at));
      last_header = static_cast<long>(at);
    }
  }
  void Erase(std::size_t from, std::size_t to) {
    Changed(from);
    lines.erase(lines.begin() + static_cast<long>(from), lines.begin() + static_cast<long>(to));
    sections_valid = false;
  }
  // One past the last line of the section starting at `header`.
  std::size_t SectionEnd(std::size_t header) const {
    std::size_t i = header + 1;
    while (i < lines.size() && lines[i].kind != Kind::Section) ++i;
    return i;
  }
  // Names are looked up as they are stored: without the blanks around them.
  long FindKey(long header, std::u16string_view key) const {
    if (header < 0) return -1;
    key = Trim(key);
    const std::size_t end = SectionEnd(static_cast<std::size_t>(header));
    for (std::size_t i = static_cast<std::size_t>(header) + 1; i < end; ++i)
      if (lines[i].kind == Kind::Key && SameName(lines[i].name(), key)) return static_cast<long>(i);
    return -1;
  }
};

std::u16string ResolveName(LPCWSTR file) {
  const std::u16string_view name = file ? plat::U16View(file) : std::u16string_view(kWinIni);
  if (name.find_first_of(u"\\/:") == std::u16string_view::npos)
    return plat::WindowsDirectory() + u"\\" + std::u16string(name);
  return std::u16string(name);
}

// Opens a file for the settings calls, waiting a little while another writer holds it.
HANDLE OpenIni(const std::u16string& path, DWORD access, DWORD share, DWORD disposition) {
  for (int i = 0;; ++i) {
    HANDLE h = CreateFileW(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION || i + 1 >= kOpenTries) return h;
    std::this_thread::sleep_for(kOpenPause);
  }
}

bool ReadAll(HANDLE h, std::string* out) {
  out->clear();
  char buf[8192];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(h, buf, sizeof buf, &got, nullptr)) return false;
    if (got == 0) return true;
    out->append(buf, got);
  }
}

// What identifies one state of a file: its identity, size and change times.
struct Stamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
  timespec mtime{}, ctime{};
  bool operator==(const Stamp& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

Stamp StampOf(const struct stat& st) { return Stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim}; }

bool StampOf(HANDLE h, Stamp* stamp) {
  auto f = plat::LookupHandleAs<plat::files::FileObject>(h);
  struct stat st {};
  if (!f || ::fstat(f->fd, &st) != 0) return false;
  *stamp = StampOf(st);
  return true;
}

std::int64_t Nanos(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

std::int64_t Now() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return Nanos(t);
}

// More than the coarsest time step a file system stamps changes with.
constexpr std::int64_t kTimeGranularity = 50'000'000;
constexpr std::size_t kCachedFiles = 8;

// ---- The machine-wide record of settings files held for writing ----
//
// "<root>/run/profiles" is mapped by every process that uses the settings calls or opens files.
// A slot per file (by device and inode) says which process holds the file for writing and
// whether it has changes not yet in the file, and counts the writes to the file. A process that
// wants to read a file whose holder has unwritten changes, or to write, open, move or delete a
// held file, asks the holder through the slot and waits (a futex on the count) until the holder's
// worker thread has written the changes (and, for all but a read, let the file go).

constexpr std::size_t kSlots = 1024;

struct alignas(64) Slot {
  std::atomic<std::uint64_t> key;           // the file's identity, mixed; 0: a free slot
  std::atomic<std::uint32_t> owner;         // the holding process, 0: none
  std::atomic<std::uint32_t> dirty;         // 1 while the holder has changes not in the file
  std::atomic<std::uint32_t> writes;        // bumped by every write and hand-over (futex word)
  std::atomic<std::uint32_t> writers;       // handles open for writing outside the settings calls
  std::atomic<std::uint32_t> flush_asks;    // requests to write the changes
  std::atomic<std::uint32_t> release_asks;  // requests to write them and let the file go
};

struct Table {
  alignas(64) std::atomic<std::uint32_t> bell;  // rung after every request (futex word)
  Slot slots[kSlots];
};

static_assert(std::atomic<std::uint64_t>::is_always_lock_free && std::atomic<std::uint32_t>::is_always_lock_free);
static_assert(sizeof(std::atomic<std::uint32_t>) == 4);

void FutexWait(std::atomic<std::uint32_t>* word, std::uint32_t seen, int ms) {
  timespec t{ms / 1000, (ms % 1000) * 1'000'000L};
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), FUTEX_WAIT, seen, &t, nullptr, 0);
}

void FutexWake(std::atomic<std::uint32_t>* word) {
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

// This process's id, as the slots name holders (kept: asked for at every write otherwise).
std::atomic<std::uint32_t> g_pid{0};

std::uint32_t Me() {
  std::uint32_t pid = g_pid.load(std::memory_order_relaxed);
  if (pid == 0) {
    pid = static_cast<std::uint32_t>(::getpid());
    if (g_pid.exchange(pid) == 0)
      ::pthread_atfork(nullptr, nullptr, [] { g_pid.store(static_cast<std::uint32_t>(::getpid())); });
  }
  return pid;
}

void Bump(Slot* s) {
  s->writes.fetch_add(1);
  FutexWake(&s->writes);
}

std::uint64_t KeyOf(dev_t dev, ino_t ino) {
  std::uint64_t k = static_cast<std::uint64_t>(ino) * 0x9E3779B97F4A7C15ull;
  k ^= (static_cast<std::uint64_t>(dev) + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
  return k | 1;
}

// The slot of a file; with `create`, taken when the file has none. Slots are never given back,
// so a lookup ends at the first free one.
Slot* FindSlot(Table* t, std::uint64_t key, bool create) {
  if (!t) return nullptr;
  for (std::size_t n = 0, i = key % kSlots; n < kSlots; ++n, i = (i + 1) % kSlots) {
    Slot& s = t->slots[i];
    std::uint64_t k = s.key.load();
    if (k == key) return &s;
    if (k == 0) {
      if (!create) return nullptr;
      if (s.key.compare_exchange_strong(k, key) || k == key) return &s;
    }
  }
  return nullptr;  // full: the file is written through
}

Table* MapTable(const std::filesystem::path& root) {
  const std::filesystem::path path = root / "run" / "profiles";
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  struct stat st {};
  void* p = MAP_FAILED;
  if (::fstat(fd, &st) == 0 && (st.st_size >= static_cast<off_t>(sizeof(Table)) || ::ftruncate(fd, sizeof(Table)) == 0))
    p = ::mmap(nullptr, sizeof(Table), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  // Mappings stay for the life of the process: another thread may still be waiting on one.
  return p == MAP_FAILED ? nullptr : static_cast<Table*>(p);
}

// Asks the process holding `s` to write its changes (`release`: and to let the file go), and
// waits until it has; false when it did not answer within about two seconds. A holder that
// no longer runs is taken off (its unwritten changes died with it).
bool AskHolder(Table* t, Slot* s, bool release) {
  const auto me = Me();
  for (int round = 0; round < 2000; ++round) {
    const std::uint32_t seen = s->writes.load();
    std::uint32_t owner = s->owner.load();
    if (owner == 0 || owner == me) return true;
    if (!release && s->dirty.load() == 0) return true;
    if (::kill(static_cast<pid_t>(owner), 0) != 0 && errno == ESRCH) {
      if (s->owner.compare_exchange_strong(owner, 0)) {
        s->dirty.store(0);
        Bump(s);
      }
      continue;
    }
    (release ? s->release_asks : s->flush_asks).fetch_add(1);
    t->bell.fetch_add(1);
    FutexWake(&t->bell);
    FutexWait(&s->writes, seen, 1);
  }
  return false;
}

struct CachedFile {
  std::string host;  // the file's path on the host: one entry per file, however it is named
  Stamp stamp;
  std::int64_t read_at = 0;  // when the bytes were known to be the file's (taken before)
  std::string bytes;         // the file's bytes as last read or written
  IniFile ini;
  // The slot's write count when the bytes were read or written (with a slot).
  Slot* slot = nullptr;
  std::uint32_t writes = 0;
  // Held for writing: the open handle (no write sharing), whether `ini` has changes not yet
  // in the file, and the requests already seen.
  HANDLE handle = nullptr;
  bool dirty = false;
  std::uint32_t flush_seen = 0, release_seen = 0;

  // The stamp alone shows the file unchanged: any later change would stamp a later time.
  bool Trusted() const { return std::max(Nanos(stamp.mtime), Nanos(stamp.ctime)) < read_at - kTimeGranularity; }
  // No write since the bytes were known, by the count every writer bumps.
  bool Counted() const { return slot && slot->writes.load() == writes && slot->writers.load() == 0; }
};

struct State {
  std::mutex mu;  // the cache, and the calls of this process one at a time (other processes: share mode)
  std::list<CachedFile> cache;
  std::unordered_map<std::u16string, CachedFile*> held;  // by the names the callers gave
  // Read names that mapped to their host paths as written (below), with those paths.
  std::unordered_map<std::u16string, std::string> mapped;
  std::size_t holding = 0;  // entries with a handle
  std::string root;
  Table* table = nullptr;
  std::condition_variable holding_cv;
  bool worker = false, at_exit = false, exiting = false;
};

State& S() {
  static State* const s = new State;  // never destroyed: the exit handler and the worker use it
  return *s;
}

// Set while this thread is inside the settings calls: their own opens are not "another handle".
thread_local bool t_inside = false;

struct Inside {
  bool was = t_inside;
  Inside() { t_inside = true; }
  ~Inside() { t_inside = was; }
};

// Writes the changes of a held file: the bytes from the first one that differs, then the new
// end. False with the last error when the write failed (the changes stay to be written).
bool Flush(CachedFile& e) {
  if (!e.dirty) return true;
  std::string out = e.ini.Serialize();
  const std::size_t same = static_cast<std::size_t>(
      std::mismatch(out.begin(), out.begin() + static_cast<long>(std::min(out.size(), e.bytes.size())), e.bytes.begin())
          .first -
      out.begin());
  const std::int64_t before = Now();
  DWORD put = 0;
  bool ok = SetFilePointer(e.handle, static_cast<LONG>(same), nullptr, FILE_BEGIN) == same &&
            WriteFile(e.handle, out.data() + same, static_cast<DWORD>(out.size() - same), &put, nullptr) &&
            (out.size() >= e.bytes.size() || SetEndOfFile(e.handle));
  if (!ok) return false;
  if (StampOf(e.handle, &e.stamp)) {
    e.read_at = before;
  } else {
    e.stamp = Stamp{};
    e.read_at = 0;
  }
  e.bytes = std::move(out);
  e.dirty = false;
  if (e.slot) {
    e.slot->dirty.store(0);
    Bump(e.slot);
    e.writes = e.slot->writes.load();
  }
  return true;
}

// Writes the changes of a held file and lets it go.
bool Release(CachedFile& e) {
  if (!e.handle) return true;
  const bool ok = Flush(e);
  const DWORD error = GetLastError();
  CloseHandle(e.handle);
  e.handle = nullptr;
  if (!ok) {
    e.dirty = false;
    e.stamp = Stamp{};  // what the file holds is not known
  }
  for (auto it = S().held.begin(); it != S().held.end();) it = it->second == &e ? S().held.erase(it) : std::next(it);
  --S().holding;
  if (e.slot) {
    e.slot->dirty.store(0);
    std::uint32_t me = Me();
    e.slot->owner.compare_exchange_strong(me, 0);
    Bump(e.slot);
    e.writes = e.slot->writes.load();
  }
  SetLastError(ok ? ERROR_SUCCESS : error);
  return ok;
}

// A held file with nothing unwritten is used while the open file is as it was written or read:
// a writer outside the calls may have changed it since. Otherwise it is let go.
bool StillHeld(CachedFile& e) {
  if (!e.handle) return false;
  if (e.dirty) return true;
  Stamp now;
  if (StampOf(e.handle, &now) && now == e.stamp) return true;
  Release(e);
  return false;
}

void ReleaseAll() {
  for (auto& e : S().cache) Release(e);
}

// Serves the requests of other processes for the files this process holds.
void Worker() {
  Inside inside;
  State& s = S();
  std::unique_lock lock(s.mu);
  for (;;) {
    s.holding_cv.wait(lock, [&] { return s.holding > 0 && !s.exiting; });
    Table* t = s.table;
    if (!t) {
      s.holding_cv.wait_for(lock, std::chrono::milliseconds(200));
      continue;
    }
    const std::uint32_t bell = t->bell.load();
    for (auto& e : s.cache) {
      if (!e.handle || !e.slot) continue;
      const std::uint32_t release = e.slot->release_asks.load(), flush = e.slot->flush_asks.load();
      if (release != e.release_seen) {
        Release(e);
      } else if (flush != e.flush_seen) {
        e.flush_seen = flush;
        Flush(e);
      }
    }
    lock.unlock();
    FutexWait(&t->bell, bell, 200);
    lock.lock();
  }
}

// Unwritten changes reach their files when the process exits normally.
void AtExit() {
  State& s = S();
  Inside inside;
  std::lock_guard lock(s.mu);
  ReleaseAll();
  s.exiting = true;
}

// The machine-wide record of the current root; a new root lets every file of the old one go.
// Needs the lock.
Table* CurrentTable() {
  State& s = S();
  const std::string& root = plat::SystemRoot().native();
  if (s.table && root == s.root) return s.table;
  ReleaseAll();
  s.cache.clear();
  s.mapped.clear();
  s.root = root;
  s.table = MapTable(root);
  return s.table;
}

CachedFile* Cached(const std::string& host) {
  State& s = S();
  for (auto it = s.cache.begin(); it != s.cache.end(); ++it)
    if (it->host == host) {
      s.cache.splice(s.cache.begin(), s.cache, it);  // most recent first
      return &s.cache.front();
    }
  return nullptr;
}

// Forgets cached files beyond the few kept, oldest first; held files stay.
void TrimCache() {
  State& s = S();
  std::size_t n = 0;
  for (auto it = s.cache.begin(); it != s.cache.end();) {
    if (it->handle || ++n <= kCachedFiles) {
      ++it;
    } else {
      it = s.cache.erase(it);
    }
  }
}

// The parsed content of the file open as `h`, from the cache while it is the file's content;
// null with the last error when it cannot be read. Needs the lock.
CachedFile* Parsed(const std::string& host, HANDLE h, Slot* slot) {
  State& s = S();
  const std::uint32_t writes = slot ? slot->writes.load() : 0;  // before the bytes: a later write shows
  Stamp stamp;
  const std::int64_t now = Now();
  const bool stamped = StampOf(h, &stamp);
  CachedFile* e = Cached(host);
  if (e && stamped && e->stamp == stamp && (e->Trusted() || e->Counted())) return e;
  std::string bytes;
  if (!ReadAll(h, &bytes)) {
    const DWORD error = GetLastError();
    if (e && !e->handle) s.cache.pop_front();
    SetLastError(error);
    return nullptr;
  }
  if (!e) {
    s.cache.emplace_front();
    e = &s.cache.front();
    e->host = host;
    TrimCache();
  }
  if (e->bytes != bytes || e->ini.lines.empty()) {
    e->ini.Parse(bytes);
    e->bytes = std::move(bytes);
  }
  e->stamp = stamped ? stamp : Stamp{};
  e->read_at = stamped ? now : 0;
  e->slot = slot;
  e->writes = writes;
  return e;
}

// An existing file's host path, and its status when it is no symbolic link.
struct Mapped {
  std::string host;
  std::optional<struct stat> status;
};

// Maps a name of a file to read, as plat::MapPath does. A full name whose every component
// exists as written maps to that text, which one lstat proves; such a mapping is kept and
// proved again at the next read instead of being made anew. Needs the lock.
bool MapExisting(const std::u16string& name, Mapped* out, DWORD* error) {
  State& s = S();
  if (auto it = s.mapped.find(name); it != s.mapped.end()) {
    struct stat st {};
    if (::lstat(it->second.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
      out->host = it->second;
      out->status = st;
      return true;
    }
    s.mapped.erase(it);
  }
  auto m = plat::MapPath(name, plat::PathUse::Existing, error);
  if (!m) return false;
  out->host = m->host.native();
  out->status = m->status;
  // Only a name with its drive and root: the others depend on the current directory.
  const bool full = name.size() >= 3 && name[1] == u':' && (name[2] == u'\\' || name[2] == u'/');
  if (m->status && full) {
    if (s.mapped.size() >= 64) s.mapped.clear();
    s.mapped.emplace(name, out->host);
  }
  return true;
}

// The parsed settings file for reading, or an empty one (`*loaded` false, the last error set)
// when it cannot be read. A file held by this process is answered from memory; one whose
// holder elsewhere has unwritten changes is read once the holder has written them. Needs the
// lock (given up while waiting for another process); the result lives until it is released.
const IniFile& Load(LPCWSTR file, std::unique_lock<std::mutex>& lock, bool* loaded = nullptr) {
  static const IniFile kEmpty;
  State& s = S();
  if (loaded) *loaded = false;
  Table* t = CurrentTable();
  const std::u16string name = ResolveName(file);
  if (auto it = s.held.find(name); it != s.held.end() && StillHeld(*it->second)) {
    if (loaded) *loaded = true;
    return it->second->ini;
  }
  DWORD error = 0;
  Mapped m;
  Slot* slot = nullptr;
  for (int round = 0; round < 2; ++round) {
    if (!MapExisting(name, &m, &error)) {
      SetLastError(error);
      return kEmpty;
    }
    slot = m.status ? FindSlot(t, KeyOf(m.status->st_dev, m.status->st_ino), false) : nullptr;
    const std::uint32_t owner = slot ? slot->owner.load() : 0;
    if (owner == 0 || owner == Me() || slot->dirty.load() == 0) break;
    lock.unlock();
    AskHolder(t, slot, false);
    lock.lock();
    t = CurrentTable();
  }
  const std::string& host = m.host;
  if (CachedFile* e = Cached(host); e && m.status) {
    if (StillHeld(*e) || (e->stamp == StampOf(*m.status) && (e->Trusted() || e->Counted()))) {
      if (loaded) *loaded = true;
      return e->ini;
    }
  }
  HANDLE h = OpenIni(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  if (h == INVALID_HANDLE_VALUE) return kEmpty;
  const CachedFile* e = Parsed(host, h, slot);
  error = GetLastError();
  CloseHandle(h);
  if (!e) {
    SetLastError(error);
    return kEmpty;
  }
  if (loaded) *loaded = true;
  return e->ini;
}

// Holds the settings file for writing: opens it without write sharing (made when missing,
// unless `removing`), takes its slot, and keeps both until another process or another open
// asks for it, a flush call, or the exit. Null with the last error when it cannot be written;
// `*nothing` when there is no file to remove from. Needs the lock (given up while waiting).
CachedFile* Hold(const std::u16string& name, bool removing, std::unique_lock<std::mutex>& lock, bool* nothing) {
  State& s = S();
  const auto me = Me();
  for (int round = 0; round < kOpenTries; ++round) {
    Table* t = CurrentTable();
    if (auto it = s.held.find(name); it != s.held.end() && StillHeld(*it->second)) return it->second;
    DWORD error = 0;
    auto m = plat::MapPath(name, plat::PathUse::Create, &error);
    if (!m) {
      SetLastError(error);
      return nullptr;
    }
    if (CachedFile* e = Cached(m->host.native()); e && StillHeld(*e)) {  // held under another name
      s.held.emplace(name, e);
      return e;
    }
    if (m->status) {
      Slot* slot = FindSlot(t, KeyOf(m->status->st_dev, m->status->st_ino), false);
      const std::uint32_t owner = slot ? slot->owner.load() : 0;
      if (owner != 0 && owner != me) {
        lock.unlock();
        const bool answered = AskHolder(t, slot, true);
        lock.lock();
        if (!answered) {
          SetLastError(ERROR_SHARING_VIOLATION);
          return nullptr;
        }
        continue;
      }
    } else if (removing && !m->exists) {
      *nothing = true;
      return nullptr;
    }
    HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           removing ? OPEN_EXISTING : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      error = GetLastError();
      if (error == ERROR_SHARING_VIOLATION) {
        // Another holder got there first (asked on the next round), or another handle: wait.
        lock.unlock();
        std::this_thread::sleep_for(kOpenPause);
        lock.lock();
        continue;
      }
      if (removing && error == ERROR_FILE_NOT_FOUND) *nothing = true;
      SetLastError(error);
      return nullptr;
    }
    Stamp stamp;
    Slot* slot = StampOf(h, &stamp) ? FindSlot(t, KeyOf(stamp.dev, stamp.ino), true) : nullptr;
    std::uint32_t owner = 0;
    if (slot && !slot->owner.compare_exchange_strong(owner, me) && owner != me) {
      CloseHandle(h);  // taken by another process a moment ago: ask it on the next round
      continue;
    }
    CachedFile* e = Parsed(m->host.native(), h, slot);
    if (!e) {
      error = GetLastError();
      CloseHandle(h);
      if (slot) {
        slot->owner.store(0);
        Bump(slot);
      }
      SetLastError(error);
      return nullptr;
    }
    e->handle = h;
    e->dirty = false;
    if (slot) {
      e->flush_seen = slot->flush_asks.load();
      e->release_seen = slot->release_asks.load();
    }
    s.held.emplace(name, e);
    ++s.holding;
    if (!s.at_exit) {
      // Registered after the handle table has been made, so that it runs before that goes.
      std::atexit(AtExit);
      s.at_exit = true;
    }
    if (!s.worker) {
      std::thread(Worker).detach();
      s.worker = true;
    }
    s.holding_cv.notify_all();
    return e;
  }
  SetLastError(ERROR_SHARING_VIOLATION);
  return nullptr;
}

// Copies a NUL-separated list (each entry already followed by its NUL) by the settings rules.
DWORD CopyList(const std::u16string& list, LPWSTR buf, DWORD size) {
  if (!buf || size == 0) return 0;
  if (list.size() + 1 <= size) {
    list.copy(buf, list.size());
    buf[list.size()] = 0;
    if (list.empty() && size >= 2) buf[1] = 0;
    return static_cast<DWORD>(list.size());
  }
  if (size < 2) {
    buf[0] = 0;
    return 0;
  }
  list.copy(buf, size - 2);
  buf[size - 2] = 0;
  buf[size - 1] = 0;
  return size - 2;
}

DWORD CopyValue(std::u16string_view value, LPWSTR buf, DWORD size) {
  if (!buf || size == 0) return 0;
  const std::size_t n = value.size() < size ? value.size() : size - 1;
  value.copy(buf, n);
  buf[n] = 0;
  if (n < value.size()) SetLastError(ERROR_MORE_DATA);
  return static_cast<DWORD>(n);
}

std::u16string_view Unquote(std::u16string_view v) {
  if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

bool HasLineBreak(std::u16string_view s) { return s.find_first_of(u"\r\n") != std::u16string_view::npos; }

}  // namespace

DWORD GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault, LPWSTR lpReturnedString,
                               DWORD nSize, LPCWSTR lpFileName) {
  if (!lpReturnedString || nSize == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Inside inside;
  std::unique_lock lock(S().mu);
  bool loaded = false;
  const IniFile& ini = Load(lpFileName, lock, &loaded);
  if (!lpAppName) {
    std::u16string list;
    for (const auto& l : ini.lines)
      if (l.kind == Kind::Section) (list += l.name()) += u'\0';
    SetLastError(loaded ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    return CopyList(list, lpReturnedString, nSize);
  }
  const long sec = ini.FindSection(plat::U16View(lpAppName));
  if (!lpKeyName) {
    std::u16string list;
    if (sec >= 0) {
      for (std::size_t i = sec + 1, end = ini.SectionEnd(sec); i < end; ++i)
        if (ini.lines[i].kind == Kind::Key) (list += ini.lines[i].name()) += u'\0';
    }
    SetLastError(sec >= 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    return CopyList(list, lpReturnedString, nSize);
  }
  const long key = ini.FindKey(sec, plat::U16View(lpKeyName));
  if (key >= 0) {
    SetLastError(ERROR_SUCCESS);
    return CopyValue(Unquote(ini.lines[key].value()), lpReturnedString, nSize);
  }
  std::u16string_view def = plat::U16View(lpDefault);
  while (!def.empty() && IsBlank(def.back())) def.remove_suffix(1);
  SetLastError(ERROR_FILE_NOT_FOUND);
  return CopyValue(def, lpReturnedString, nSize);
}

UINT GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault, LPCWSTR lpFileName) {
  if (!lpAppName || !lpKeyName) return static_cast<UINT>(nDefault);
  Inside inside;
  std::unique_lock lock(S().mu);
  const IniFile& ini = Load(lpFileName, lock);
  const long key = ini.FindKey(ini.FindSection(plat::U16View(lpAppName)), plat::U16View(lpKeyName));
  if (key < 0) return static_cast<UINT>(nDefault);
  std::u16string_view v = Unquote(ini.lines[key].value());
  std::size_t i = 0;
  while (i < v.size() && IsBlank(v[i])) ++i;
  bool negative = false;
  if (i < v.size() && (v[i] == u'-' || v[i] == u'+')) negative = v[i++] == u'-';
  std::uint32_t n = 0;
  if (i + 1 < v.size() && v[i] == u'0' && (v[i + 1] == u'x' || v[i + 1] == u'X')) {
    for (i += 2; i < v.size(); ++i) {
      const char16_t c = v[i];
      const int d = c >= u'0' && c <= u'9'   ? c - u'0'
                    : c >= u'a' && c <= u'f' ? c - u'a' + 10
                    : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                             : -1;
      if (d < 0) break;
      n = n * 16u + static_cast<std::uint32_t>(d);
    }
  } else {
    for (; i < v.size() && v[i] >= u'0' && v[i] <= u'9'; ++i) n = n * 10u + static_cast<std::uint32_t>(v[i] - u'0');
  }
  return negative ? 0u - n : n;
}

namespace plat::files {

bool FlushSettingsFile(std::u16string_view path) {
  Inside inside;
  std::unique_lock lock(S().mu);
  CurrentTable();
  const std::u16string name = ResolveName(std::u16string(path).c_str());
  if (auto it = S().held.find(name); it != S().held.end()) return Flush(*it->second);
  DWORD error = 0;
  if (auto m = plat::MapPath(name, plat::PathUse::Existing, &error))
    if (CachedFile* e = Cached(m->host.native())) return Flush(*e);
  return true;
}

}  // namespace plat::files

BOOL WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString, LPCWSTR lpFileName) {
  if (!lpAppName && !lpKeyName && !lpString) {
    // The platform's request to flush: the changes kept for the file (for every file, without
    // a name) are written; the file stays held. Answers FALSE, as the platform does.
    Inside inside;
    std::unique_lock lock(S().mu);
    CurrentTable();
    if (!lpFileName) {
      for (auto& e : S().cache) Flush(e);
    } else if (auto it = S().held.find(ResolveName(lpFileName)); it != S().held.end()) {
      Flush(*it->second);
    } else {
      DWORD error = 0;
      if (auto m = plat::MapPath(ResolveName(lpFileName), plat::PathUse::Existing, &error))
        if (CachedFile* e = Cached(m->host.native())) Flush(*e);
    }
    SetLastError(ERROR_SUCCESS);
    return FALSE;
  }
  if (!lpAppName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::u16string_view app = Trim(plat::U16View(lpAppName));
  const std::u16string_view key = Trim(plat::U16View(lpKeyName));
  const std::u16string_view value = plat::U16View(lpString);
  if (HasLineBreak(app) || HasLineBreak(key) || HasLineBreak(value) || app.find(u']') != std::u16string_view::npos ||
      key.find(u'=') != std::u16string_view::npos || (lpKeyName && key.empty()) ||
      (!key.empty() && (key[0] == u'[' || key[0] == u';'))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const bool removing = !lpKeyName || !lpString;
  Inside inside;
  std::unique_lock lock(S().mu);
  bool nothing = false;
  CachedFile* held = Hold(ResolveName(lpFileName), removing, lock, &nothing);
  if (!held) {
    if (nothing) SetLastError(ERROR_SUCCESS);
    return nothing ? TRUE : FALSE;  // nothing to remove from: done
  }
  IniFile& ini = held->ini;
  ini.StartWrite();
  bool changed = false;
  const long sec = ini.FindSection(app);
  if (!lpKeyName) {
    // Remove every section of that name with its lines.
    for (long s = sec; s >= 0; s = ini.FindSection(app)) {
      ini.Erase(static_cast<std::size_t>(s), ini.SectionEnd(s));
      changed = true;
    }
  } else if (!lpString) {
    for (long k = ini.FindKey(sec, key); k >= 0; k = ini.FindKey(sec, key)) {
      ini.Erase(static_cast<std::size_t>(k), static_cast<std::size_t>(k) + 1);
      changed = true;
    }
  } else {
    const long k = ini.FindKey(sec, key);
    if (k >= 0) {
      // Keep the key as the file spells it.
      ini.lines[k] = ini.MakeLine(std::u16string(ini.lines[k].name()) + u"=" + std::u16string(value));
    } else if (sec >= 0) {
      std::size_t at = ini.SectionEnd(sec);
      while (at > static_cast<std::size_t>(sec) + 1 && ini.lines[at - 1].kind == Kind::Other) --at;
      ini.Insert(at, ini.MakeLine(std::u16string(key) + u"=" + std::u16string(value)));
    } else {
      ini.Insert(ini.lines.size(), ini.MakeLine(u"[" + std::u16string(app) + u"]"));
      ini.Insert(ini.lines.size(), ini.MakeLine(std::u16string(key) + u"=" + std::u16string(value)));
    }
    changed = true;
  }
  if (changed) {
    held->dirty = true;
    if (held->slot) held->slot->dirty.store(1);
  }
  // Without a slot no other process could ask for the changes, and after the exit handler no
  // one writes them: such a file is written at once.
  if (!held->slot || S().exiting) return Release(*held);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

DWORD GetPrivateProfileSectionNamesW(LPWSTR lpszReturnBuffer, DWORD nSize, LPCWSTR lpFileName) {
  return GetPrivateProfileStringW(nullptr, nullptr, nullptr, lpszReturnBuffer, nSize, lpFileName);
}

DWORD GetPrivateProfileSectionW(LPCWSTR lpAppName, LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName) {
  if (!lpAppName || !lpReturnedString || nSize == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Inside inside;
  std::unique_lock lock(S().mu);
  const IniFile& ini = Load(lpFileName, lock);
  const long sec = ini.FindSection(plat::U16View(lpAppName));
  std::u16string list;
  if (sec >= 0) {
    for (std::size_t i = sec + 1, end = ini.SectionEnd(sec); i < end; ++i)
      if (ini.lines[i].kind == Kind::Key) (list += Trim(ini.lines[i].text)) += u'\0';
  }
  SetLastError(sec >= 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
  return CopyList(list, lpReturnedString, nSize);
}

DWORD GetProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault, LPWSTR lpReturnedString, DWORD nSize) {
  return GetPrivateProfileStringW(lpAppName, lpKeyName, lpDefault, lpReturnedString, nSize, kWinIni);
}

UINT GetProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault) {
  return GetPrivateProfileIntW(lpAppName, lpKeyName, nDefault, kWinIni);
}

BOOL WriteProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString) {
  return WritePrivateProfileStringW(lpAppName, lpKeyName, lpString, kWinIni);
}

namespace plat::files {

void* BeforeOtherUse(const struct stat& st, bool writing) {
  if (t_inside) return nullptr;
  Inside inside;
  State& s = S();
  std::unique_lock lock(s.mu);
  Table* t = CurrentTable();
  Slot* slot = FindSlot(t, KeyOf(st.st_dev, st.st_ino), false);
  if (!slot) return nullptr;
  const std::uint32_t owner = slot->owner.load();
  if (owner == Me()) {
    for (auto& e : s.cache)
      if (e.handle && e.slot == slot) Release(e);
  } else if (owner != 0) {
    lock.unlock();
    AskHolder(t, slot, true);
    lock.lock();
  }
  if (!writing) return nullptr;
  slot->writers.fetch_add(1);
  Bump(slot);
  return slot;
}

void OtherWriterClosed(void* token) {
  auto* slot = static_cast<Slot*>(token);
  slot->writers.fetch_sub(1);
  Bump(slot);
}

}  // namespace plat::files
