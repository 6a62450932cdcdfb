// The outcome record of the back end and its messages from the language library.
#include <cstdlib>
#include <cstring>

#include <win/libloaderapi.h>
#include <win/winresource.h>

#include "boxbrowse/backend.h"

// Records the error code of a back end call along with whether the connection still holds, and
// finds the matching text in the loaded language library. SetError and BuildMessage each judge the
// connection by their own rules and both write the result to the global flag that the download
// loop polls. Building a message is therefore not a plain read.
std::atomic<int> g_bDeviceConnectionValid{1};

namespace {

// The record owns its copy and frees it. The result is null for a null text and also when memory
// runs out.
char* Copy(const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text) + 1;
  char* p = static_cast<char*>(std::malloc(n));
  if (p) std::memcpy(p, text, n);
  return p;
}

// kValid and kLost set or clear both the record's flag and the global one, kModuleValid sets the
// global one alone, and kUnchanged touches neither.
enum class Flags { kValid, kLost, kModuleValid, kUnchanged };

struct MessageEntry {
  DWORD code;
  int id;  // 0: the message stays empty
  Flags flags;
};

// The verdict here replaces SetError's when a message is built: 1238 counts as valid there but as
// lost here.
constexpr MessageEntry kMessages[] = {
    {0, 0, Flags::kValid},           {2, 316, Flags::kUnchanged},   {3, 454, Flags::kUnchanged},
    {5, 314, Flags::kUnchanged},     {8, 320, Flags::kUnchanged},   {14, 320, Flags::kUnchanged},
    {12, 416, Flags::kLost},         {13, 337, Flags::kUnchanged},  {30, 337, Flags::kUnchanged},
    {20, 449, Flags::kUnchanged},    {21, 417, Flags::kLost},       {50, 416, Flags::kUnchanged},
    {58, 416, Flags::kLost},         {110, 422, Flags::kUnchanged}, {112, 424, Flags::kUnchanged},
    {160, 337, Flags::kValid},       {161, 423, Flags::kUnchanged}, {170, 318, Flags::kValid},
    {183, 446, Flags::kUnchanged},   {995, 337, Flags::kUnchanged}, {1058, 311, Flags::kLost},
    {1060, 312, Flags::kLost},       {1062, 313, Flags::kLost},     {1216, 52, Flags::kModuleValid},
    {1223, 321, Flags::kUnchanged},  {1225, 317, Flags::kLost},     {1238, 418, Flags::kLost},
    {1260, 0, Flags::kLost},         {1327, 519, Flags::kValid},    {1379, 499, Flags::kLost},
    {1460, 319, Flags::kLost},       {1605, 501, Flags::kLost},     {2250, 329, Flags::kLost},
    {4319, 451, Flags::kUnchanged},  {4351, 419, Flags::kLost},     {12002, 420, Flags::kLost},
    {12004, 416, Flags::kLost},      {12008, 421, Flags::kLost},    {12012, 421, Flags::kLost},
    {12029, 451, Flags::kUnchanged},
};

}  // namespace

// The message text is not copied; BuildMessage makes it anew when asked.
CSHLIBException::CSHLIBException(const CSHLIBException& other)
    : m_pszSourceFile(Copy(other.m_pszSourceFile)),
      m_nLine(other.m_nLine),
      m_dwCode(other.m_dwCode),
      m_bConnectionValid(other.m_bConnectionValid) {}

CSHLIBException& CSHLIBException::operator=(const CSHLIBException& other) {
  // Without this check the free below would destroy the text about to be copied.
  if (this == &other) return *this;
  std::free(m_pszSourceFile);
  m_pszSourceFile = Copy(other.m_pszSourceFile);
  m_nLine = other.m_nLine;
  m_dwCode = other.m_dwCode;
  m_bConnectionValid = other.m_bConnectionValid;
  m_strMessage.clear();
  return *this;
}

CSHLIBException::~CSHLIBException() { std::free(m_pszSourceFile); }

void CSHLIBException::SetError(const char* source_file, int line, DWORD code) {
  std::free(m_pszSourceFile);
  m_pszSourceFile = Copy(source_file);
  m_nLine = line;
  m_dwCode = code;
  switch (code) {
    case 0:
    case 160:
    case 161:
    case 170:
    case 1238:
    case 1327:
      m_bConnectionValid = 1;
      g_bDeviceConnectionValid = 1;
      break;
    // Code 11 leaves both flags as they were; any code not listed counts as a lost connection.
    case 11: break;
    default: m_bConnectionValid = 0; g_bDeviceConnectionValid = 0;
  }
}

std::string CSHLIBException::BuildMessage() {
  m_strMessage.clear();
  // Only finds a library that is already loaded. Without it the text is empty and the flags stay
  // untouched.
  HMODULE language = GetModuleHandleW(u"boxlang.dll");
  if (!language) return m_strMessage;
  // Used for codes missing from the table: 87, for example, gives text 337 and a lost connection.
  MessageEntry entry{m_dwCode, 337, Flags::kLost};
  for (const auto& e : kMessages)
    if (e.code == m_dwCode) entry = e;
  if (entry.id) {
    char text[257] = {};
    if (LoadStringA(language, static_cast<UINT>(entry.id), text, sizeof text) > 0) m_strMessage = text;
  }
  switch (entry.flags) {
    case Flags::kValid:
      m_bConnectionValid = 1;
      g_bDeviceConnectionValid = 1;
      break;
    case Flags::kLost:
      m_bConnectionValid = 0;
      g_bDeviceConnectionValid = 0;
      break;
    // For 1216 SetError has cleared both flags; this restores the global one and leaves the
    // record's at 0.
    case Flags::kModuleValid: g_bDeviceConnectionValid = 1; break;
    case Flags::kUnchanged: break;
  }
  return m_strMessage;
}
