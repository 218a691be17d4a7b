// Where content of a given extent goes inside the host's frame: fitted with its
// aspect ratio kept and centred, or stretched over the whole frame.
#pragma once

#include <windows.h>

namespace rv {

// `value` rounded to the nearest integer, a half to the even neighbour (2.5
// gives 2, 3.5 gives 4), whatever rounding mode the floating-point unit is in.
double RoundHalfEven(double value);

// The rectangle into which content of `extent` (in any unit; only its ratio
// counts) is drawn inside `frame`.
//
// With `fitToFrame` and an extent without a zero side the content keeps its
// aspect ratio: when the frame is relatively wider than the content its height
// decides the scale, otherwise (equal ratios too) its width; the scaled size is
// rounded and centred in the frame, each offset rounded. Otherwise the content
// fills the whole frame.
//
// Sides are taken by their absolute sizes and the result keeps the frame's
// orientation, so a frame whose Bottom lies above its Top (a mapping mode whose
// y axis points up) or an extent with a negative side still gives a rectangle
// inside the frame. A frame with a zero side gives an empty rectangle at its
// centre. Nothing here divides by zero.
RECT FitContentInFrame(const RECT& frame, SIZE extent, bool fitToFrame);

}  // namespace rv
