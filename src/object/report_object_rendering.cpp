// The report object's drawing (Show), its print state and its sizing answers.
#include <wrl/client.h>

#include "common/com_boundary.h"
#include "object/link_source.h"
#include "object/ole_object_drawing.h"
#include "object/report_object.h"

namespace rv {

namespace {


HRESULT StateIs(PrintState state, PrintState wanted) { return state == wanted ? S_OK : S_FALSE; }

}  // namespace

// ---- Drawing -------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE RvXOleContainerObject::Show(HDC hDC, const RECT* prcPaint, UINT_PTR, LPCWSTR, INT32,
                                                      INT32 nDestination, bool) {
    if (!prcPaint) return E_POINTER;
    return CatchReturn([&]() -> HRESULT {
        ScopedGraphicsMode graphicsMode(hDC, GM_COMPATIBLE);
        m_rcWorkspace = *prcPaint;
        if (!m_bContentProvided) return S_OK;

        switch (nDestination) {
            case kDestinationPlaceholder:
                if (m_nPlacement == 0) ShowPlaceholder(hDC);
                return S_FALSE;
            case kDestinationContent:
            case kDestinationPrintedContent: {
                const bool printed = nDestination == kDestinationPrintedContent;
                const Microsoft::WRL::ComPtr<IOleObject> object = ContentObject();
                // A stored link may name any source: only a file here is bound.
                const bool update = printed && LinkSourceIsLocalFile(object.Get());
                if (DrawOleObject(hDC, object.Get(), m_rcWorkspace, m_bFitToFrame, update) != S_OK)
                    return S_FALSE;
                m_nObjectState = printed ? PrintState::Finished : PrintState::Waiting;
                return S_OK;
            }
            default:
                return S_OK;
        }
    });
}

void RvXOleContainerObject::ShowPlaceholder(HDC hDC) {
    auto font = GetFont();
    if (!font) return;
    // The host's conversion of a margin of 0; 0 without its coordinate package.
    DrawPlaceholderText(hDC, m_rcWorkspace, *font.Get(), [this] {
        INT32 margin = 0;
        if (auto coordinates = GetCoordinatePackage()) coordinates->ScalarSCMToUnit(&margin);
        return margin;
    });
}

// A container not made yet holds no object.
Microsoft::WRL::ComPtr<IOleObject> RvXOleContainerObject::ContentObject() const {
    const TOleContainer* container = OleContainerIfAny();
    return container ? container->OleObjectInterface() : nullptr;
}

// ---- Sizing ----------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE RvXOleContainerObject::GetMinDimensionsSCM(bool, SIZE*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE RvXOleContainerObject::GetVarSizeInfo(HDC, RECT*, INT32*, INT32*) { return E_NOTIMPL; }
// Succeeds without touching the rectangle, which stays as the caller filled it.
HRESULT STDMETHODCALLTYPE RvXOleContainerObject::GetTrueRec(RECT*) { return S_OK; }

// ---- Print state -------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE RvXOleContainerObject::ResetPrintState() {
    m_nObjectState = PrintState::Waiting;
    m_CurrentPixel = 0;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE RvXOleContainerObject::ForceResetPrintState() { return ResetPrintState(); }
HRESULT STDMETHODCALLTYPE RvXOleContainerObject::PrintWaiting() { return StateIs(m_nObjectState, PrintState::Waiting); }
HRESULT STDMETHODCALLTYPE RvXOleContainerObject::PrintUnfinished() {
    return StateIs(m_nObjectState, PrintState::Unfinished);
}
HRESULT STDMETHODCALLTYPE RvXOleContainerObject::PrintFinished() { return StateIs(m_nObjectState, PrintState::Finished); }
HRESULT STDMETHODCALLTYPE RvXOleContainerObject::PrintPastFinished() {
    return StateIs(m_nObjectState, PrintState::PastFinished);
}

}  // namespace rv
