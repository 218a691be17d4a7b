// Resampling of 24-bit BGR pixels to another size, one axis after the other:
// a reduction averages the source pixels each destination pixel covers (so
// that thin lines stay as lighter lines), an enlargement interpolates
// linearly between the two source pixels nearest to each destination pixel's
// centre (so that the picture stays centred and its edges are not stretched).
#pragma once

#include <windows.h>

#include <vector>

namespace picture_server {

// Rows of 24-bit BGR pixels in memory, top row first.
struct PixelRows {
    const BYTE* bits = nullptr;
    size_t stride = 0;  // bytes from one row to the next
    int width = 0;
    int height = 0;
    const BYTE* Row(int y) const { return bits + stride * static_cast<size_t>(y); }
};

// For each destination pixel of one axis, the source pixels it takes and
// their weights (which add up to one).
class AxisTaps {
public:
    // Destination pixels [from, to) of an axis of `destination` pixels made
    // from `source` pixels. `mirrored` counts the destination pixels from the
    // far end, so that pixel `from` takes what pixel `destination - 1 - from`
    // would.
    AxisTaps(int source, int destination, int from, int to, bool mirrored);

    int Count() const { return static_cast<int>(m_first.size()); }
    int First(int i) const { return m_first[i]; }
    int Length(int i) const { return m_start[i + 1] - m_start[i]; }
    const float* Weights(int i) const { return m_weights.data() + m_start[i]; }
    // The source pixels all destination pixels take: [LowestSource, HighestSource].
    int LowestSource() const { return m_lowest; }
    int HighestSource() const { return m_highest; }

private:
    std::vector<int> m_first;
    std::vector<int> m_start;
    std::vector<float> m_weights;
    int m_lowest = 0;
    int m_highest = -1;
};

// Makes the rows of the part `columns` x `rows` of `source` resampled to a
// size of which the taps are; each destination row goes into `out` at
// `stride` bytes after the one before (negative for bottom-up rows), its
// first pixel being the taps' first.
void Resample(const PixelRows& source, const AxisTaps& columns, const AxisTaps& rows, BYTE* out, ptrdiff_t stride);

}  // namespace picture_server
