// The print system's interface to a printer driver's print-ticket provider: version query,
// binding to a printer, the driver's private namespace, both conversions between device mode
// and print ticket, print capabilities and ticket validation. Documents are the platform's
// XML documents (plat/xmldom.h); a null Document pointer stands for "no document".
//
//   IPrintTicketProvider* p = ...;                 // through the driver's class factory
//   INT n = 0; BSTR* ns = nullptr; SHIMOPTS o;
//   p->BindPrinter(printer, 1, &o, nullptr, &n, &ns);
//   p->ConvertDevModeToPrintTicket(size, devmode, &ticket);
#pragma once

#include "plat/xmldom.h"
#include "win/oaidl.h"
#include "win/unknwn.h"
#include "win/wingdi.h"

// {BB5116DB-0A23-4C3A-A6B6-89E5558DFB5D}
inline constexpr IID IID_IPrintTicketProvider = {
    0xBB5116DB, 0x0A23, 0x4C3A, {0xA6, 0xB6, 0x89, 0xE5, 0x55, 0x8D, 0xFB, 0x5D}};

// Options a bound provider asks of the print system.
enum SHIMOPTS { SHIMOPTS_DEFAULT = 0, SHIMOPTS_NOSNAPSHOT = 1 };

// The ticket is valid as given.
inline constexpr HRESULT S_PT_NO_CONFLICT = static_cast<HRESULT>(0x00040001L);
// The interface version the print system asked for is not supported.
inline constexpr HRESULT E_VERSION_NOT_SUPPORTED = static_cast<HRESULT>(0x80040001L);

struct IPrintTicketProvider : IUnknown {
  // Versions in a task-allocator array that the caller frees.
  virtual HRESULT STDMETHODCALLTYPE GetSupportedVersions(HANDLE printer, INT** versions, INT* count) = 0;
  // The namespace declarations handed out are the caller's: each BSTR and the task-allocator
  // array. `devmode_flags` may be null.
  virtual HRESULT STDMETHODCALLTYPE BindPrinter(HANDLE printer, INT version, SHIMOPTS* options, DWORD* devmode_flags,
                                                INT* namespace_count, BSTR** namespaces) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryDeviceNamespace(BSTR* default_namespace) = 0;
  // The device mode handed out is a block of the process heap that the caller frees.
  virtual HRESULT STDMETHODCALLTYPE ConvertPrintTicketToDevMode(plat::xml::Document* ticket, ULONG size_in,
                                                                DEVMODEW* devmode_in, ULONG* size_out,
                                                                DEVMODEW** devmode_out) = 0;
  virtual HRESULT STDMETHODCALLTYPE ConvertDevModeToPrintTicket(ULONG size, DEVMODEW* devmode,
                                                                plat::xml::Document* ticket) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPrintCapabilities(plat::xml::Document* ticket,
                                                         plat::xml::Document* capabilities) = 0;
  virtual HRESULT STDMETHODCALLTYPE ValidatePrintTicket(plat::xml::Document* ticket) = 0;
};
