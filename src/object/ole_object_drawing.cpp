#include "object/ole_object_drawing.h"

#include <wrl/client.h>

#include <iterator>

#include "common/holders.h"
#include "object/rectangle_fitting.h"

namespace rv {

namespace {

// Aspects tried in turn until one draw succeeds.
constexpr DWORD kDrawAspects[] = {DVASPECT_CONTENT, DVASPECT_ICON};
constexpr LONG kWholeObject = -1;

constexpr UINT kTextLeftTop = TA_LEFT | TA_TOP;

}  // namespace

HRESULT DrawOleObject(HDC dc, IUnknown* object, const RECT& frame, bool fitToFrame, bool updateFirst) {
    ScopedTextAlign align(dc, kTextLeftTop);
    if (!object) return S_FALSE;
    Microsoft::WRL::ComPtr<IOleObject> oleObject;
    object->QueryInterface(IID_PPV_ARGS(&oleObject));
    if (updateFirst && oleObject) oleObject->Update();

    Microsoft::WRL::ComPtr<IViewObject2> view2;
    Microsoft::WRL::ComPtr<IViewObject> view;
    // IViewObject2 derives from IViewObject, so the loop draws through one pointer and needs view2
    // only for extents.
    if (SUCCEEDED(object->QueryInterface(IID_PPV_ARGS(&view2))) && view2)
        view = view2;
    else if (FAILED(object->QueryInterface(IID_PPV_ARGS(&view))) || !view)
        return S_FALSE;

    // One extent for both tries: what the first leaves stays for the second
    // unless that one reports its own.
    SIZEL extent{0, 0};
    for (DWORD aspect : kDrawAspects) {
        if (view2) view2->GetExtent(aspect, kWholeObject, nullptr, &extent);
        // Only a zero side sends the question to the object, so without IViewObject2 a full extent
        // found for the content aspect also serves the icon aspect.
        if ((extent.cx == 0 || extent.cy == 0) && oleObject) oleObject->GetExtent(aspect, &extent);
        const RECT target = FitContentInFrame(frame, SIZE{extent.cx, extent.cy}, fitToFrame);
        const RECTL bounds{target.left, target.top, target.right, target.bottom};
        if (SUCCEEDED(view->Draw(aspect, kWholeObject, nullptr, nullptr, dc, dc, &bounds, nullptr, nullptr, 0)))
            break;
    }
    return S_OK;
}

void DrawPlaceholderText(HDC dc, const RECT& frame, IRvFont& font, const std::function<INT32()>& margin) {
    SavedDC saved(dc);
    font.SetDefault();
    font.Select(dc);
    SetTextAlign(dc, kTextLeftTop);
    const INT32 offset = margin();
    // The count leaves out the terminating null, which std::size includes.
    ExtTextOutW(dc, frame.left + offset, frame.top + offset, ETO_CLIPPED, &frame, kPlaceholderText,
                UINT(std::size(kPlaceholderText) - 1), nullptr);
    font.Deselect(dc);
}

}  // namespace rv
