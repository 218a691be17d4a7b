/*
 * Reads the sign, then the digits, and checks the range last, on the signed value: "-12" goes 1,
 * 12, -12 and fails if lowest is 0. *value is written only on success.
 */
#include "rvhost/numbers.h"

namespace rvhost {

bool ParseNumber(const std::wstring& text, long long lowest, long long highest, long long* value) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == L'-';
    if (negative) i = 1;
    // Eleven digits hold every 32-bit number and cannot overflow below.
    if (i >= text.size() || text.size() - i > 11) return false;
    long long v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < L'0' || text[i] > L'9') return false;
        v = v * 10 + (text[i] - L'0');
    }
    if (negative) v = -v;
    if (v < lowest || v > highest) return false;
    *value = v;
    return true;
}

}  // namespace rvhost
