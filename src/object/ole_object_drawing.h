// Drawing of a report object's content into the host's device context: the
// OLE object through its own view, or the placeholder text of the designer.
#pragma once

#include <windows.h>
#include <oleidl.h>

#include <functional>

#include "common/host_interfaces.h"

namespace rv {

// Draws the OLE object `object` through its IViewObject2 (or, without one, its
// IViewObject) into `frame`, given in the logical coordinates of `dc`: fitted
// into the frame with its aspect ratio kept and centred when `fitToFrame`, else
// stretched over it. The content aspect is tried first, the icon aspect when
// the content cannot be drawn. The extent of each comes from the view, or from
// the object's IOleObject where the view reports a zero side. With
// `updateFirst` the object is brought up to date (IOleObject::Update, its
// result ignored) before anything else. An object without IOleObject (a bare
// presentation cache) is drawn all the same.
//
// During the draw the text alignment is left and top; afterwards the device
// context has the alignment it had. No mapping mode is changed.
//
// S_FALSE, without drawing, when there is no object or it has no view
// interface; S_OK otherwise, whether a draw succeeded or not.
HRESULT DrawOleObject(HDC dc, IUnknown* object, const RECT& frame, bool fitToFrame, bool updateFirst);

// The placeholder text, exactly as it is written.
inline constexpr wchar_t kPlaceholderText[] = L"<OLEObject>";

// Writes kPlaceholderText in the host's font at the frame's top-left corner
// moved by the margin, clipped to the frame, in the colours and background
// mode the device context has. `margin` is asked once the host's font is
// selected. The device context's state comes back as it was.
void DrawPlaceholderText(HDC dc, const RECT& frame, IRvFont& font, const std::function<INT32()>& margin);

}  // namespace rv
