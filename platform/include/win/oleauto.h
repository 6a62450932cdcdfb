// Automation calls: BSTR texts, variants and their conversions, type libraries, and the
// running objects of the machine.
#pragma once

#include "win/oaidl.h"

// --- BSTR. Every BSTR comes from these calls and goes back through SysFreeString; a null BSTR
// is an empty text of length 0.
// A copy of the zero-terminated text (null for a null text).
WINBASEAPI BSTR SysAllocString(const OLECHAR* psz);
// `ui` characters copied from `strIn` (left zero when strIn is null), then a zero unit.
WINBASEAPI BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui);
// `len` bytes copied from `psz` (zero when null), then a zero unit; the byte length stays
// `len`, odd or even.
WINBASEAPI BSTR SysAllocStringByteLen(LPCSTR psz, UINT len);
WINBASEAPI INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz);
WINBASEAPI INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len);
WINBASEAPI void SysFreeString(BSTR bstrString);
// The length in characters (the byte length divided by two, rounded down) and in bytes.
WINBASEAPI UINT SysStringLen(BSTR pbstr);
WINBASEAPI UINT SysStringByteLen(BSTR bstr);

// --- VARIANT
#define VARIANT_NOVALUEPROP 0x01
#define VARIANT_ALPHABOOL 0x02
#define VARIANT_NOUSEROVERRIDE 0x04
#define VARIANT_LOCALBOOL 0x10

WINBASEAPI void VariantInit(VARIANTARG* pvarg);
// Frees what the variant owns (its BSTR, its interface reference) and makes it VT_EMPTY;
// DISP_E_BADVARTYPE for a type that is not a variant type (the variant is left alone).
WINBASEAPI HRESULT VariantClear(VARIANTARG* pvarg);
// Clears the destination, then copies the source: BSTRs are copied with their byte length,
// interfaces get a reference, references (VT_BYREF) are copied as references.
WINBASEAPI HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc);
// As VariantCopy, but a reference is replaced by a copy of what it points at.
WINBASEAPI HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc);
// Converts among the empty and null variants, the integer and floating types, VT_BOOL,
// VT_BSTR (decimal text; VARIANT_ALPHABOOL gives "True"/"False"), VT_ERROR, VT_DATE and
// the interface types (VT_DISPATCH/VT_UNKNOWN through QueryInterface). A source reference
// is read through. DISP_E_OVERFLOW when the value does not fit, DISP_E_TYPEMISMATCH when it
// cannot be converted, DISP_E_BADVARTYPE for an unknown type; the destination is then left
// as it was. Source and destination may be the same variant.
WINBASEAPI HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt);
WINBASEAPI HRESULT VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID lcid, USHORT wFlags,
                                       VARTYPE vt);

// --- Type libraries
enum REGKIND { REGKIND_DEFAULT, REGKIND_REGISTER, REGKIND_NONE };
// Loads a type library from a file: the resource "TYPELIB" 1 of a library or program (a
// path may end in "\n" to choose resource n), or a file holding the description itself.
WINBASEAPI HRESULT LoadTypeLib(LPCOLESTR szFile, ITypeLib** pptlib);
WINBASEAPI HRESULT LoadTypeLibEx(LPCOLESTR szFile, REGKIND regkind, ITypeLib** pptlib);
// Loads a registered library by its id and version (HKCR\TypeLib\{id}\<major>.<minor>).
WINBASEAPI HRESULT LoadRegTypeLib(REFGUID rguid, WORD wVerMajor, WORD wVerMinor, LCID lcid, ITypeLib** pptlib);
WINBASEAPI HRESULT QueryPathOfRegTypeLib(REFGUID guid, USHORT wMaj, USHORT wMin, LCID lcid, BSTR* lpbstrPathName);
// Writes the library's entries under HKCR\TypeLib and one HKCR\Interface entry for each of its
// automation interfaces (marshalled from the type information).
WINBASEAPI HRESULT RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir);
WINBASEAPI HRESULT UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid, SYSKIND syskind);

// --- Running objects of the machine, by class id, per logon.
#define ACTIVEOBJECT_STRONG 0x0
#define ACTIVEOBJECT_WEAK 0x1
WINBASEAPI HRESULT RegisterActiveObject(IUnknown* punk, REFCLSID rclsid, DWORD dwFlags, DWORD* pdwRegister);
WINBASEAPI HRESULT RevokeActiveObject(DWORD dwRegister, void* pvReserved);
// MK_E_UNAVAILABLE when no object of the class runs.
WINBASEAPI HRESULT GetActiveObject(REFCLSID rclsid, void* pvReserved, IUnknown** ppunk);

// IDispatch over type information: the two calls an object's own GetIDsOfNames and Invoke
// hand over to.
WINBASEAPI HRESULT DispGetIDsOfNames(ITypeInfo* ptinfo, LPOLESTR* rgszNames, UINT cNames, DISPID* rgdispid);
WINBASEAPI HRESULT DispInvoke(void* _this, ITypeInfo* ptinfo, DISPID dispidMember, WORD wFlags, DISPPARAMS* pparams,
                              VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr);
