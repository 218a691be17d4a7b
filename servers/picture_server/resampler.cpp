#include "picture_server/resampler.h"

#include <emmintrin.h>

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

namespace {

// Floats of four lanes; each lane is computed as the scalar code would
// compute it (a product rounded to float, then a sum rounded to float), so
// that the pixels are the same to the bit whichever way they are made.
constexpr size_t kLanes = 4;
// Bytes of a row taken into the sum at a time.
constexpr size_t kBytesAtATime = 16;

// sum[c] = weight * from[c] for the first source row of a destination row,
// sum[c] += weight * from[c] for the others.
void AddRow(float* sum, const BYTE* from, size_t span, float weight, bool first) {
    const __m128 w = _mm_set1_ps(weight);
    const __m128i zero = _mm_setzero_si128();
    size_t c = 0;
    for (; span - c >= kBytesAtATime; c += kBytesAtATime) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + c));
        const __m128i low = _mm_unpacklo_epi8(bytes, zero), high = _mm_unpackhi_epi8(bytes, zero);
        const __m128i words[kBytesAtATime / kLanes] = {_mm_unpacklo_epi16(low, zero), _mm_unpackhi_epi16(low, zero),
                                                       _mm_unpacklo_epi16(high, zero), _mm_unpackhi_epi16(high, zero)};
        for (size_t part = 0; part < kBytesAtATime / kLanes; ++part) {
            float* at = sum + c + part * kLanes;
            const __m128 product = _mm_mul_ps(w, _mm_cvtepi32_ps(words[part]));
            _mm_storeu_ps(at, first ? product : _mm_add_ps(_mm_loadu_ps(at), product));
        }
    }
    for (; c < span; ++c) sum[c] = first ? weight * from[c] : sum[c] + weight * from[c];
}

}  // namespace

void Resample(const PixelRows& source, const AxisTaps& columns, const AxisTaps& rows, BYTE* out, ptrdiff_t stride) {
    if (columns.Count() == 0 || rows.Count() == 0) return;
    // Only the source columns some destination pixel takes are summed.
    const int lowest = columns.LowestSource();
    const size_t span = static_cast<size_t>(columns.HighestSource() - lowest + 1) * 3;
    // One float more, which the last pixel's four lanes read and no pixel takes.
    std::vector<float> summed(span + 1);
    const __m128 half = _mm_set1_ps(0.5f), black = _mm_setzero_ps(), white = _mm_set1_ps(255.0f);
    for (int y = 0; y < rows.Count(); ++y, out += stride) {
        // The source rows of this destination row, weighted and summed.
        const float* rowWeights = rows.Weights(y);
        for (int k = 0; k < rows.Length(y); ++k) {
            const BYTE* from = source.Row(rows.First(y) + k) + static_cast<size_t>(lowest) * 3;
            AddRow(summed.data(), from, span, rowWeights[k], k == 0);
        }
        // Then the columns of that sum, into each destination pixel: blue,
        // green and red in three lanes of one sum.
        BYTE* to = out;
        for (int x = 0; x < columns.Count(); ++x, to += 3) {
            const float* from = summed.data() + static_cast<size_t>(columns.First(x) - lowest) * 3;
            const float* weights = columns.Weights(x);
            __m128 pixel = _mm_setzero_ps();
            for (int k = 0; k < columns.Length(x); ++k, from += 3)
                pixel = _mm_add_ps(pixel, _mm_mul_ps(_mm_set1_ps(weights[k]), _mm_loadu_ps(from)));
            const __m128i levels = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_add_ps(pixel, half), black), white));
            alignas(16) int channels[kLanes];
            _mm_store_si128(reinterpret_cast<__m128i*>(channels), levels);
            to[0] = static_cast<BYTE>(channels[0]);
            to[1] = static_cast<BYTE>(channels[1]);
            to[2] = static_cast<BYTE>(channels[2]);
        }
    }
}

}  // namespace picture_server
