// The vCard components: the data stream object and the person object, in-process classes of
// the built-in module "CDOSYS.DLL" (registered by regsvr32). A person's vCard stream holds
// the person as a card; loading a file into it and flushing it sets the person from the card.
#pragma once

#include "win/oleauto.h"
#include "win/unknwn.h"

enum SaveOptionsEnum { adSaveCreateNotExist = 1, adSaveCreateOverWrite = 2 };

// {00000566-0000-0010-8000-00AA006D2EA4}
inline constexpr CLSID CLSID_Stream = {0x00000566, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};
// {00000565-0000-0010-8000-00AA006D2EA4}
inline constexpr IID IID__Stream = {0x00000565, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};
// {CD000107-8B95-11D1-82DB-00C04FB1625D}
inline constexpr CLSID CLSID_Person = {0xCD000107, 0x8B95, 0x11D1, {0x82, 0xDB, 0x00, 0xC0, 0x4F, 0xB1, 0x62, 0x5D}};
// {CD000127-8B95-11D1-82DB-00C04FB1625D}
inline constexpr IID IID_IPerson = {0xCD000127, 0x8B95, 0x11D1, {0x82, 0xDB, 0x00, 0xC0, 0x4F, 0xB1, 0x62, 0x5D}};

// A stream of bytes. Errors: E_POINTER, E_INVALIDARG (an unknown option), the file calls'
// errors as HRESULTs (HRESULT_FROM_WIN32(ERROR_FILE_EXISTS) for option 1 over a file),
// HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE) for a file over 1 MiB, E_UNEXPECTED once closed.
struct _Stream : IUnknown {
  // The file's bytes replace the stream's.
  virtual HRESULT STDMETHODCALLTYPE LoadFromFile(BSTR FileName) = 0;
  // Writes the stream's bytes to the file: option 1 only where there is none, 2 over any.
  virtual HRESULT STDMETHODCALLTYPE SaveToFile(BSTR FileName, SaveOptionsEnum Options) = 0;
  // A person's vCard stream sets the person from its card; a plain stream has nothing to do.
  virtual HRESULT STDMETHODCALLTYPE Flush() = 0;
  // Empties the stream; later calls fail.
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
};

// A person's texts. A get hands out a new BSTR (empty text when unset); a put copies (a null
// BSTR is empty text).
struct IPerson : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_FirstName(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_FirstName(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_LastName(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_LastName(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Company(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Company(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_WorkFax(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_WorkFax(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_HomeFax(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_HomeFax(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Email(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Email(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NamePrefix(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_NamePrefix(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NameSuffix(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_NameSuffix(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FileAs(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_FileAs(BSTR value) = 0;
  // A new stream holding the person as a vCard 3.0 card in UTF-8, bound to the person.
  virtual HRESULT STDMETHODCALLTYPE GetVCardStream(_Stream** stream) = 0;
};
