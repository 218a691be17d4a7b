#include "object/rectangle_fitting.h"

#include <cmath>

namespace rv {

double RoundHalfEven(double value) {
    const double down = std::floor(value);
    const double fraction = value - down;
    if (fraction > 0.5) return down + 1;
    if (fraction < 0.5) return down;
    return std::fmod(down, 2.0) == 0 ? down : down + 1;
}

RECT FitContentInFrame(const RECT& frame, SIZE extent, bool fitToFrame) {
    // 64 bits: the sides of any frame of 32-bit coordinates fit.
    const long long width = static_cast<long long>(frame.right) - frame.left;
    const long long height = static_cast<long long>(frame.bottom) - frame.top;
    const double frameWidth = std::fabs(static_cast<double>(width));
    const double frameHeight = std::fabs(static_cast<double>(height));
    const double contentWidth = std::fabs(static_cast<double>(extent.cx));
    const double contentHeight = std::fabs(static_cast<double>(extent.cy));

    double targetWidth = frameWidth;
    double targetHeight = frameHeight;
    if (fitToFrame && contentWidth != 0 && contentHeight != 0) {
        // A frame of zero height is the widest of all, unless its width is
        // zero too; then the width decides, as for equal ratios.
        const bool heightDecides =
            frameHeight == 0 ? frameWidth > 0 : frameWidth / frameHeight > contentWidth / contentHeight;
        const double scale = heightDecides ? frameHeight / contentHeight : frameWidth / contentWidth;
        targetWidth = RoundHalfEven(contentWidth * scale);
        targetHeight = RoundHalfEven(contentHeight * scale);
    }
    const double dy = RoundHalfEven((frameHeight - targetHeight) / 2);
    const double dx = RoundHalfEven((frameWidth - targetWidth) / 2);

    // Back into the frame's own directions. The target lies within the
    // frame, so every coordinate fits in 32 bits.
    const double xDirection = width < 0 ? -1 : 1;
    const double yDirection = height < 0 ? -1 : 1;
    RECT target;
    target.left = static_cast<LONG>(frame.left + xDirection * dx);
    target.right = static_cast<LONG>(frame.left + xDirection * (dx + targetWidth));
    target.top = static_cast<LONG>(frame.top + yDirection * dy);
    target.bottom = static_cast<LONG>(frame.top + yDirection * (dy + targetHeight));
    return target;
}

}  // namespace rv
