// The automation server's class SnmpCalls and its dual interface ISnmpCalls: the device checks,
// the fax-side discovery and the address-book viewer for other programs.
#pragma once

#include "win/oaidl.h"
#include "win/oleauto.h"

namespace mfpsvr {

inline constexpr GUID LIBID_MFPQUERYLib = {0xD952BC50, 0xB914, 0x4DB4, {0x9A, 0x3E, 0x22, 0x98, 0x54, 0xD7, 0x0F, 0xBA}};
inline constexpr CLSID CLSID_SnmpCalls = {0xBE49153D, 0x7F26, 0x4ECE, {0x9C, 0x49, 0x61, 0xFA, 0x3D, 0x28, 0x08, 0x26}};
inline constexpr IID IID_ISnmpCalls = {0x4AF68038, 0x0C7A, 0x4421, {0x88, 0xBC, 0x6A, 0xF5, 0x84, 0xB2, 0x89, 0xA3}};
inline constexpr GUID APPID_mfpquery = {0x1524875C, 0x21F7, 0x4B54, {0x8E, 0x28, 0x79, 0x0F, 0xCA, 0x54, 0xC5, 0x97}};

// Every BSTR argument carries narrow text: its bytes up to the first zero byte.
struct ISnmpCalls : IDispatch {
  virtual HRESULT STDMETHODCALLTYPE PrintScanFaxBoardCheck(BSTR bstrPrinterName, LONG PrinterFamily, BSTR bstrPortName,
                                                           BSTR bstrServerName, LONG dwAttribute,
                                                           VARIANT* vRetValStr) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMFPAddrAndValidate(BSTR bstrPrinterName, LONG PrinterFamily, BSTR bstrPortName,
                                                          BSTR bstrServerName, LONG dwAttribute, VARIANT* vRetVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE LocalDiscoveryforFax(BSTR bstrPortName, BSTR bstrDirPath) = 0;
  virtual HRESULT STDMETHODCALLTYPE InvokeABV(BSTR bstrDevname, LONG lTotalRecipients, BSTR bstrFilename,
                                              LONG lFaxStatus, LONG lMailStatus, LONG lParent) = 0;
  virtual HRESULT STDMETHODCALLTYPE RetrieveMFPModel(LONG PrinterFamily, BSTR bstrPortName, BSTR bstrServerName,
                                                     LONG dwAttribute, VARIANT* vRetVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE UserAccountEnforcementCheck(LONG PrinterFamily, BSTR bstrPortName,
                                                                BSTR bstrServerName, LONG dwAttribute,
                                                                VARIANT* vRetVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE DeptCodeEnforcementCheck(LONG PrinterFamily, BSTR bstrPortName,
                                                             BSTR bstrServerName, LONG dwAttribute,
                                                             VARIANT* vRetVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE DeptCodeValidation(BSTR bstrDeptCode, LONG lPrinterFamily, BSTR bstrPortName,
                                                       BSTR bstrServerName, LONG lAttribute, VARIANT* vRetVal) = 0;
};

// A new SnmpCalls object over ISnmpCalls' type information (a reference is taken), asked for
// `riid`. `on_create` and `on_last_release` (may be null) are told of the object's life.
HRESULT CreateSnmpCalls(ITypeInfo* info, REFIID riid, void** ppv, void (*on_create)() = nullptr,
                        void (*on_last_release)() = nullptr);

// The viewer library's file name and its entries.
inline constexpr const char* kViewerLibrary = "abviewer.dll";
using OpenAddressViewerSuccessFn = int (*)(const char* printer, int maximum, const char* result_file, int fax,
                                           int mail, HWND parent);
using OpenAddressViewerNewFn = int (*)(const char* printer, int maximum, const char* result_file, int fax, int mail);
using OpenAddressViewerFn = int (*)(const char* printer, int maximum, const char* result_file);

}  // namespace mfpsvr
