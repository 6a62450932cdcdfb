// Run-time class records, the by-name registry and the class-library exceptions.
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>

#include "afx/afxobj.h"
#include "plat/unicode.h"

namespace {

// Keeps the run-time class records that let code test an object's class and create objects by
// name. Static AFX_CLASSINIT objects enter the records in one registry, guarded by its mutex, and
// the FromName and CreateObject functions look them up there. Kinship is tested by following the
// m_pBaseClass links from an object's own record. The exception classes at the end use the same
// records and are thrown by pointer.
struct Registry {
  std::mutex mu;
  std::map<std::string, const CRuntimeClass*, std::less<>> by_name;
};

// Built on the first call, so a registrar may run before the other statics of this unit are set
// up.
Registry& Classes() {
  static Registry* r = new Registry;  // lives until exit, registrars of unloaded libraries included
  return *r;
}

// Cuts the text to fit and ends it with a zero. With max 5, "Out of memory." becomes "Out " plus
// the terminator. A null buffer or a max of 0 writes nothing.
void CopyMessage(const char16_t* text, char16_t* out, UINT max) {
  if (!out || max == 0) return;
  UINT i = 0;
  for (; text[i] && i + 1 < max; ++i) out[i] = text[i];
  out[i] = 0;
}

}  // namespace

// The schema 0xFFFF marks a class that cannot be serialized, which is what IsSerializable tests.
// The null base link ends the walk in IsDerivedFrom.
const CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFFu, nullptr, nullptr};
static const AFX_CLASSINIT afx_init_CObject(RUNTIME_CLASS(CObject));

CRuntimeClass* CObject::GetRuntimeClass() const { return RUNTIME_CLASS(CObject); }

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const { return GetRuntimeClass()->IsDerivedFrom(pClass); }

BOOL CObject::IsSerializable() const { return GetRuntimeClass()->m_wSchema != 0xFFFFu; }

AFX_CLASSINIT::AFX_CLASSINIT(const CRuntimeClass* pNewClass) {
  Registry& r = Classes();
  std::lock_guard lock(r.mu);
  // A later library registering the same name does not replace the first.
  r.by_name.emplace(pNewClass->m_lpszClassName, pNewClass);
}

// Returns null for a class without a creating function and when memory runs out. Other exceptions
// from the constructor pass through to the caller.
CObject* CRuntimeClass::CreateObject() const {
  if (!m_pfnCreateObject) return nullptr;
  try {
    return m_pfnCreateObject();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// A class counts as derived from itself, as the walk starts at this record. Records are compared
// by address, not by name.
BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const {
  if (!pBaseClass) return FALSE;
  for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
    if (c == pBaseClass) return TRUE;
  return FALSE;
}

CRuntimeClass* CRuntimeClass::FromName(const char* lpszClassName) {
  if (!lpszClassName) return nullptr;
  Registry& r = Classes();
  std::lock_guard lock(r.mu);
  // The transparent std::less<> lets the map search with a string_view, with no temporary
  // std::string.
  auto it = r.by_name.find(std::string_view(lpszClassName));
  return it == r.by_name.end() ? nullptr : const_cast<CRuntimeClass*>(it->second);
}

CRuntimeClass* CRuntimeClass::FromName(const char16_t* lpszClassName) {
  if (!lpszClassName) return nullptr;
  return FromName(plat::ToUtf8(lpszClassName).c_str());
}

CObject* CRuntimeClass::CreateObject(const char* lpszClassName) {
  const CRuntimeClass* c = FromName(lpszClassName);
  return c ? c->CreateObject() : nullptr;
}

CObject* CRuntimeClass::CreateObject(const char16_t* lpszClassName) {
  const CRuntimeClass* c = FromName(lpszClassName);
  return c ? c->CreateObject() : nullptr;
}

// Gives the same pointer back when the class matches, otherwise null; a null object is allowed.
CObject* AfxDynamicDownCast(const CRuntimeClass* pClass, CObject* pObject) {
  return pObject && pObject->IsKindOf(pClass) ? pObject : nullptr;
}

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CMemoryException, CException)
IMPLEMENT_DYNAMIC(CInvalidArgException, CException)

void CException::Delete() {
  if (m_bAutoDelete) delete this;
}

// The base class has no text of its own: it empties the buffer, sets the help context to 0 and
// returns FALSE, where the derived classes return TRUE.
BOOL CException::GetErrorMessage(char16_t* lpszError, UINT nMaxError, UINT* pnHelpContext) const {
  if (pnHelpContext) *pnHelpContext = 0;
  CopyMessage(u"", lpszError, nMaxError);
  return FALSE;
}

BOOL CMemoryException::GetErrorMessage(char16_t* lpszError, UINT nMaxError, UINT* pnHelpContext) const {
  if (pnHelpContext) *pnHelpContext = 0;
  CopyMessage(u"Out of memory.", lpszError, nMaxError);
  return TRUE;
}

BOOL CInvalidArgException::GetErrorMessage(char16_t* lpszError, UINT nMaxError, UINT* pnHelpContext) const {
  if (pnHelpContext) *pnHelpContext = 0;
  CopyMessage(u"Encountered an improper argument.", lpszError, nMaxError);
  return TRUE;
}

void AfxThrowMemoryException() {
  // One object kept for the case where there is no memory left to make one.
  static CMemoryException shared(FALSE);
  throw static_cast<CMemoryException*>(&shared);
}

// The object is made on the heap and thrown as a pointer, so a handler catches a pointer and
// releases it with Delete.
void AfxThrowInvalidArgException() { throw new CInvalidArgException(); }
