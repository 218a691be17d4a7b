// Interfaces defined by the host engine: the ones this module implements
// (extension interface, enumerator, report object) and the ones it calls.
// Slot numbers count the three methods of IUnknown. Where the module uses only
// some methods of a host interface, the slots in between are reserved
// placeholders so that every used method lands on its number.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <oaidl.h>

#include <cstddef>
#include <cstdint>

#include "common/interface_id.h"
#include "common/reserved_slots.h"

namespace rv {

// ---- Identifiers -----------------------------------------------------------
// Each interface's identifier is bound to its type right here, so that
// __uuidof(IRvXObject) and ComPtr::As find it.

struct IRvBase;
struct IRvXObjectNtfySink;
struct IRV20;
struct IRvNtfySink;
struct IRvNtfySink2;
struct IRvFont;
struct IRvCoordinatePackage;
struct IRvXInterface;
struct IRvXEnumObjects;
struct IRvXObject;

}  // namespace rv

// The host engine's identifier family, {3CBAE4xx-8880-11D2-96A3-0060086FEFD4}.
RV_INTERFACE_ID(rv, IRvXInterface, "3CBAE4E1-8880-11D2-96A3-0060086FEFD4")
RV_INTERFACE_ID(rv, IRvXEnumObjects, "3CBAE4E8-8880-11D2-96A3-0060086FEFD4")
RV_INTERFACE_ID(rv, IRvXObject, "3CBAE4E9-8880-11D2-96A3-0060086FEFD4")

namespace rv {
// What IRvXObject::Show is asked to draw (its nDestination).
inline constexpr INT32 kDestinationPlaceholder = 0;     // the placeholder text
inline constexpr INT32 kDestinationContent = 1;         // the content
inline constexpr INT32 kDestinationPrintedContent = 2;  // the content, links to local files brought up to date
}  // namespace rv
RV_INTERFACE_ID(rv, IRvCoordinatePackage, "3CBAE4F0-8880-11D2-96A3-0060086FEFD4")
RV_INTERFACE_ID(rv, IRvFont, "3CBAE4F2-8880-11D2-96A3-0060086FEFD4")
RV_INTERFACE_ID(rv, IRV20, "3CBAE4F3-8880-11D2-96A3-0060086FEFD4")
RV_INTERFACE_ID(rv, IRvNtfySink, "3CBAE4F4-8880-11D2-96A3-0060086FEFD4")
RV_INTERFACE_ID(rv, IRvNtfySink2, "3CBAE4F6-8880-11D2-96A3-0060086FEFD4")

// The module never asks for these two: the host hands them in (SetRVJob,
// SetNtfySink). The identifiers are our host stand-in's own, outside the
// host's family, so that they cannot collide with an identifier a real host
// gives to another interface.
RV_INTERFACE_ID(rv, IRvBase, "B06CFF4E-C472-421C-8338-51383930E468")
RV_INTERFACE_ID(rv, IRvXObjectNtfySink, "1227DB50-A40D-4439-AEAD-795154067C42")

namespace rv {

// The module's class identifier, the only one it serves.
inline constexpr CLSID CLSID_OleContainerModule = detail::GuidFromText("3CBAE4E0-8880-11D2-96A3-0060086FEFD4");

// ---- Types crossing the boundary ---------------------------------------------

using RVJOB = INT32;           // host job handle
using RVEXPR = INT_PTR;        // handle of a parsed formula
using RVBOOL32 = INT32;        // 32-bit boolean: 0 false, all bits set true
inline constexpr RVBOOL32 kRvTrue = -1;

// Result of fnRvExprEvaluateVar when the formula has no value.
inline constexpr INT32 kRvExprNoValue = -995;

// Parameters of the host's formula editor (fnRvDlgEditLineExW): 20 bytes in
// a 32-bit process. The fields are packed on 4 bytes, so in a 64-bit process
// only the text pointer grows: 24 bytes, the flags after it at 20. _nSize
// tells the host which of the two it has.
#pragma pack(push, 4)
struct scRvDlgEditLineExParams12a {
    INT32 _nSize;
    RVBOOL32 _bEnableAskString;
    RVBOOL32 _bIncludeChartFields;
    LPCWSTR _pszAllowedSourceTables;
    UINT32 _nFlags;
};
#pragma pack(pop)
static_assert(sizeof(scRvDlgEditLineExParams12a) == 16 + sizeof(LPCWSTR));
static_assert(offsetof(scRvDlgEditLineExParams12a, _nSize) == 0);
static_assert(offsetof(scRvDlgEditLineExParams12a, _bEnableAskString) == 4);
static_assert(offsetof(scRvDlgEditLineExParams12a, _bIncludeChartFields) == 8);
static_assert(offsetof(scRvDlgEditLineExParams12a, _pszAllowedSourceTables) == 12);
static_assert(offsetof(scRvDlgEditLineExParams12a, _nFlags) == 12 + sizeof(LPCWSTR));

// ---- Host interfaces the module calls ----------------------------------------

// The host's base interface, handed in by SetRVJob; every other host
// interface is asked of it.
struct IRvBase : IUnknown {};

// The host's notification sink for one report object.
struct IRvXObjectNtfySink : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE UpdateView(INT32 nReason, BOOL bRedraw) = 0;  // 3
};

// The host's API wrapper.
struct IRV20_To34 : ReservedSlots<IUnknown, 3, 31> {
    virtual HRESULT STDMETHODCALLTYPE fnRvDlgEditLineExW(RVJOB hJob, HWND hWndParent, LPWSTR pszText,
                                                         INT32 nMaxChars, UINT32 nStyle, LPCWSTR pszTitle,
                                                         RVBOOL32 bPlacement,
                                                         scRvDlgEditLineExParams12a* pParams) = 0;  // 34
};
struct IRV20_To77 : ReservedSlots<IRV20_To34, 35, 42> {
    virtual RVEXPR STDMETHODCALLTYPE fnRvExprParseW(RVJOB hJob, LPCWSTR pszFormula, RVBOOL32 bFlag) = 0;  // 77
};
struct IRV20_To81 : ReservedSlots<IRV20_To77, 78, 3> {
    virtual HRESULT STDMETHODCALLTYPE fnRvExprFree(RVJOB hJob, RVEXPR hExpr) = 0;  // 81
};
struct IRV20 : ReservedSlots<IRV20_To81, 82, 111> {
    virtual INT32 STDMETHODCALLTYPE fnRvExprEvaluateVar(RVJOB hJob, RVEXPR hExpr, VARIANT* pResult,
                                                        INT32 nFlags) = 0;  // 193
};

struct IRvNtfySink : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE InvokeHelp(INT32 nHelpContext) = 0;  // 3
};

struct IRvNtfySink2 : ReservedSlots<IUnknown, 3, 6> {
    // Rewrites a formula from the user's form into the global form. The text
    // is an [in, out] BSTR: the host rewrites it in place or replaces it
    // (freeing the one passed in); the caller owns what *psText holds after
    // the call, whatever the result.
    virtual HRESULT STDMETHODCALLTYPE ConvertToGlobal(BSTR* psText) = 0;  // 9
};

struct IRvFont_To4 : ReservedSlots<IUnknown, 3, 1> {
    virtual HRESULT STDMETHODCALLTYPE SetDefault() = 0;  // 4
};
struct IRvFont : ReservedSlots<IRvFont_To4, 5, 7> {
    virtual HRESULT STDMETHODCALLTYPE Select(HDC hDC) = 0;    // 12
    virtual HRESULT STDMETHODCALLTYPE Deselect(HDC hDC) = 0;  // 13
};

struct IRvCoordinatePackage : ReservedSlots<IUnknown, 3, 4> {
    virtual HRESULT STDMETHODCALLTYPE ScalarSCMToUnit(INT32* pnValue) = 0;  // 7
};

// ---- Interfaces the module implements ----------------------------------------

struct IRvXObject;

struct IRvXInterface : IUnknown {};

struct IRvXEnumObjects : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Next(UINT32 nCount, IRvXObject** Obj, INT32* pnDone) = 0;  // 3
    virtual HRESULT STDMETHODCALLTYPE Skip(UINT32 nCount) = 0;                                  // 4
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;                                              // 5
    virtual HRESULT STDMETHODCALLTYPE Clone(IRvXEnumObjects** Obj) = 0;                         // 6
};

// The report object. Slots 3 to 43.
struct IRvXObject : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetRVJob(RVJOB hRVJob, IRvBase* pInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetName(BSTR* pbsName) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDescr(BSTR* pbsDescr) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetIcon(HICON* phIcon) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsProjectSupported(INT32 nProjType, bool* pbSupported) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetOption(INT_PTR nOption, INT_PTR nValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetOption(INT32 nOption, INT_PTR* pnValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetOptionString(BSTR sOption, BSTR sText) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetOptionString(BSTR sOption, BSTR* psText) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetParameters(IStream* pIStream) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetParameters(IStream* pIStream) = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(IRvXObject** RvXObject) = 0;
    virtual HRESULT STDMETHODCALLTYPE FirstCreation(HWND hWndParent) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMinDimensionsSCM(bool bForNew, SIZE* ptMinSize) = 0;
    virtual HRESULT STDMETHODCALLTYPE Show(HDC hDC, const RECT* prcPaint, UINT_PTR hExportProfJob,
                                           LPCWSTR hExportProfList, INT32 nExportVerbosity, INT32 nDestination,
                                           bool bSelected) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTrueRec(RECT* prc) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetErrorcode() = 0;
    virtual HRESULT STDMETHODCALLTYPE AllowPageBreak() = 0;
    virtual HRESULT STDMETHODCALLTYPE ResetPrintState() = 0;
    virtual HRESULT STDMETHODCALLTYPE ForceResetPrintState() = 0;
    virtual HRESULT STDMETHODCALLTYPE PrintWaiting() = 0;
    virtual HRESULT STDMETHODCALLTYPE PrintUnfinished() = 0;
    virtual HRESULT STDMETHODCALLTYPE PrintFinished() = 0;
    virtual HRESULT STDMETHODCALLTYPE PrintPastFinished() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetNtfySink(IRvXObjectNtfySink* pNtfySink) = 0;
    virtual HRESULT STDMETHODCALLTYPE Edit(HWND hWnd, POINT ptMouse) = 0;
    virtual HRESULT STDMETHODCALLTYPE ClearEditPartInfo() = 0;
    virtual HRESULT STDMETHODCALLTYPE CanEditPart(POINT ptMouse, HMENU* phMenu) = 0;
    virtual HRESULT STDMETHODCALLTYPE EditPart(HWND hWnd, POINT ptMouse, UINT32 nMenuID) = 0;
    virtual HRESULT STDMETHODCALLTYPE CancelEditPart() = 0;
    virtual HRESULT STDMETHODCALLTYPE OnDragDrop(IDataObject* pDataObj, UINT32 grfKeyState, POINT p,
                                                 UINT32* pdwEffect, bool bQuery) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsSetFontSupported(bool* pbSupported) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFont(const LOGFONTW* pLF, UINT32 nSize, UINT32 rgbColor) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnObject(HDC hDC, POINT ptMouse) = 0;
    virtual HRESULT STDMETHODCALLTYPE InObject(HDC hDC, POINT ptMouse) = 0;
    virtual HRESULT STDMETHODCALLTYPE CalcDistanceToFrame(HDC hDC, POINT ptMouse, UINT32* pnDistance) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnMouseMove(HDC hDC, POINT ptMouse, HCURSOR* phCrs) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnMouseLButton(HDC hDC, POINT ptMouse, HWND hWnd) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnDeclareChartRow(BSTR sTableName) = 0;
    virtual HRESULT STDMETHODCALLTYPE CanCreateObjectFromType(INT32 nRVType, BSTR sVarName, RECT* prcCreate) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVarSizeInfo(HDC hDC, RECT* prcSpaceAvailable, INT32* pnMinHeight,
                                                     INT32* pnIdealHeight) = 0;
};

// Number of slots of each interface, IUnknown's three included.
inline constexpr int kIRvXObjectSlots = 44;
inline constexpr int kIRV20Slots = 194;

}  // namespace rv
