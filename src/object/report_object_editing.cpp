// Design-time editing and interaction of the report object: the hit tests
// against the frame of the latest Show, the mouse questions, the configuration
// dialog behind every request to edit, and the editing protocol it declines.
#include <algorithm>
#include <cstdint>

#include "object/report_object.h"

#include "common/com_boundary.h"
#include "windowing/dialog.h"

namespace rv {

namespace {

// The frame and the point in device units of a hit test's device context,
// the frame normalised, kept wide so that growing or shrinking the frame by
// the catch width cannot overflow at the edges of the int32 range.
struct DeviceHit {
    std::int64_t left, top, right, bottom;
    std::int64_t x, y;
};

// False when the device context cannot convert (an invalid handle).
bool ToDevice(HDC hDC, const RECT& frame, POINT point, DeviceHit& hit) {
    POINT corners[3] = {{frame.left, frame.top}, {frame.right, frame.bottom}, point};
    if (!LPtoDP(hDC, corners, 3)) return false;
    // A mapping whose y axis points up (or x axis left) turns the frame over.
    hit.left = std::min(corners[0].x, corners[1].x);
    hit.right = std::max(corners[0].x, corners[1].x);
    hit.top = std::min(corners[0].y, corners[1].y);
    hit.bottom = std::max(corners[0].y, corners[1].y);
    hit.x = corners[2].x;
    hit.y = corners[2].y;
    return true;
}

}  // namespace

// ---- Hit tests and the mouse --------------------------------------------------

// Left and top edges inside, right and bottom outside, as PtInRect counts.
HRESULT STDMETHODCALLTYPE RvXOleContainerObject::InObject(HDC hDC, POINT ptMouse) {
    DeviceHit hit{};
    if (!ToDevice(hDC, m_rcWorkspace, ptMouse, hit)) return S_FALSE;
    const bool inside = hit.x >= hit.left && hit.x < hit.right && hit.y >= hit.top && hit.y < hit.bottom;
    return inside ? S_OK : S_FALSE;
}

// On the band of the catch width around the frame's border, edges included.
HRESULT STDMETHODCALLTYPE RvXOleContainerObject::OnObject(HDC hDC, POINT ptMouse) {
    DeviceHit hit{};
    if (!ToDevice(hDC, m_rcWorkspace, ptMouse, hit)) return S_FALSE;
    const std::int64_t c = m_nCatchWidth;
    if (hit.x < hit.left - c || hit.x > hit.right + c || hit.y < hit.top - c || hit.y > hit.bottom + c)
        return S_FALSE;
    if (hit.x <= hit.left + c || hit.x >= hit.right - c || hit.y <= hit.top + c || hit.y >= hit.bottom - c)
        return S_OK;
    return S_FALSE;
}

// The host keeps its cursor: none is handed back.
HRESULT STDMETHODCALLTYPE RvXOleContainerObject::OnMouseMove(HDC hDC, POINT ptMouse, HCURSOR*) {
    return InObject(hDC, ptMouse);
}

HRESULT STDMETHODCALLTYPE RvXOleContainerObject::OnMouseLButton(HDC, POINT, HWND) { return S_FALSE; }

// ---- Editing parts, distances and dropping: declined ----------------------------

HRESULT STDMETHODCALLTYPE RvXOleContainerObject::ClearEditPartInfo() { return S_OK; }
HRESULT STDMETHODCALLTYPE RvXOleContainerObject::CancelEditPart() { return S_OK; }
HRESULT STDMETHODCALLTYPE RvXOleContainerObject::CanEditPart(POINT, HMENU*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE RvXOleContainerObject::CalcDistanceToFrame(HDC, POINT, UINT32*) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE RvXOleContainerObject::OnDragDrop(IDataObject* pDataObj, UINT32, POINT, UINT32*, bool) {
    Microsoft::WRL::ComPtr<IDataObject> held(pDataObj);  // referenced for the call, nothing read
    return E_NOTIMPL;
}

// ---- The configuration dialog -------------------------------------------------

Microsoft::WRL::ComPtr<IRvNtfySink> RvXOleContainerObject::GetNtfySink() const {
    Microsoft::WRL::ComPtr<IRvNtfySink> sink;
    if (m_IRvBase) m_IRvBase.As(&sink);
    return sink;
}

namespace {

// Set once at module start-up, before any object exists.
ConfigDialogRunner g_configDialog = nullptr;

}  // namespace

void InstallConfigDialog(ConfigDialogRunner runner) { g_configDialog = runner; }

INT32 RvXOleContainerObject::PropertiesDialog(HWND hWnd) {
    if (!g_configDialog) return 1;
    // The dialog replaces OLE objects, which releases advise sinks: no release
    // made meanwhile may free this object or its container under the dialog.
    SelfReference hold(this);
    return g_configDialog(*this, hWnd) == kDialogOk ? 0 : 1;
}

// Without a window handle the dialog has no owner; it does not end the
// message loop of the host's thread when it closes.
// Nothing of a failure in the dialog reaches the host but the answer E_FAIL,
// "nothing changed".
HRESULT STDMETHODCALLTYPE RvXOleContainerObject::Edit(HWND hWnd, POINT) {
    return CatchReturnValue(E_FAIL, [&] { return PropertiesDialog(hWnd) == 0 ? S_OK : E_FAIL; });
}

HRESULT STDMETHODCALLTYPE RvXOleContainerObject::FirstCreation(HWND hWndParent) {
    return Edit(hWndParent, POINT{0, 0});
}

HRESULT STDMETHODCALLTYPE RvXOleContainerObject::EditPart(HWND hWnd, POINT ptMouse, UINT32 nMenuID) {
    // Edit answers for itself and lets no exception out; EditPart answers
    // S_OK whatever it did.
    if (nMenuID == kEditPartMenuProperties || nMenuID == kEditPartMenuContent) Edit(hWnd, ptMouse);
    return S_OK;
}

}  // namespace rv
