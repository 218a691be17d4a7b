#include "picture_server/resampler.h"

#include <algorithm>
#include <cmath>

namespace picture_server {

AxisTaps::AxisTaps(int source, int destination, int from, int to, bool mirrored) {
    const int count = std::max(0, to - from);
    m_first.reserve(count);
    m_start.reserve(count + 1);
    m_start.push_back(0);
    m_lowest = source;
    const double scale = static_cast<double>(source) / destination;  // source pixels per destination pixel
    for (int n = 0; n < count; ++n) {
        const int i = mirrored ? destination - 1 - (from + n) : from + n;
        int first = 0;
        if (scale > 1.0) {
            // The source interval [begin, end) the destination pixel covers,
            // each source pixel weighted by the share of it inside.
            const double begin = i * scale, end = (i + 1) * scale;
            first = static_cast<int>(begin);
            const int last = std::min(source - 1, static_cast<int>(std::ceil(end)) - 1);
            for (int j = first; j <= last; ++j) {
                const double inside = std::min(end, j + 1.0) - std::max(begin, static_cast<double>(j));
                m_weights.push_back(static_cast<float>(inside / scale));
            }
        } else {
            // The destination pixel's centre in source pixels, kept inside the
            // centres of the outermost source pixels.
            const double centre = std::clamp((i + 0.5) * scale - 0.5, 0.0, source - 1.0);
            first = static_cast<int>(centre);
            const double fraction = centre - first;
            m_weights.push_back(static_cast<float>(1.0 - fraction));
            if (fraction > 0.0) m_weights.push_back(static_cast<float>(fraction));
        }
        m_first.push_back(first);
        m_start.push_back(static_cast<int>(m_weights.size()));
        m_lowest = std::min(m_lowest, first);
        m_highest = std::max(m_highest, first + Length(n) - 1);
    }
}

void Resample(const PixelRows& source, const AxisTaps& columns, const AxisTaps& rows, BYTE* out, ptrdiff_t stride) {
    if (columns.Count() == 0 || rows.Count() == 0) return;
    // Only the source columns some destination pixel takes are summed.
    const int lowest = columns.LowestSource();
    const size_t span = static_cast<size_t>(columns.HighestSource() - lowest + 1) * 3;
    std::vector<float> summed(span);
    for (int y = 0; y < rows.Count(); ++y, out += stride) {
        // The source rows of this destination row, weighted and summed.
        std::fill(summed.begin(), summed.end(), 0.0f);
        const float* rowWeights = rows.Weights(y);
        for (int k = 0; k < rows.Length(y); ++k) {
            const BYTE* from = source.Row(rows.First(y) + k) + static_cast<size_t>(lowest) * 3;
            const float weight = rowWeights[k];
            for (size_t c = 0; c < span; ++c) summed[c] += weight * from[c];
        }
        // Then the columns of that sum, into each destination pixel.
        BYTE* to = out;
        for (int x = 0; x < columns.Count(); ++x, to += 3) {
            const float* from = summed.data() + static_cast<size_t>(columns.First(x) - lowest) * 3;
            const float* weights = columns.Weights(x);
            float blue = 0.0f, green = 0.0f, red = 0.0f;
            for (int k = 0; k < columns.Length(x); ++k, from += 3) {
                blue += weights[k] * from[0];
                green += weights[k] * from[1];
                red += weights[k] * from[2];
            }
            to[0] = static_cast<BYTE>(std::clamp(blue + 0.5f, 0.0f, 255.0f));
            to[1] = static_cast<BYTE>(std::clamp(green + 0.5f, 0.0f, 255.0f));
            to[2] = static_cast<BYTE>(std::clamp(red + 0.5f, 0.0f, 255.0f));
        }
    }
}

}  // namespace picture_server
