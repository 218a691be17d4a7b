/*
 * Strips the reserved characters from a value before it is stored, and finds or counts values in a
 * stored text by scanning for separators.
 */
#include "object/param_fields.h"

#include <algorithm>

namespace rv {

std::wstring StorableText(std::wstring text) {
    std::erase_if(text, [](wchar_t c) { return c == kFieldSeparator || c == L'\0'; });
    return text;
}

std::wstring GetString(std::wstring_view text, int n) noexcept {
    // The end marker fits the string's own buffer: returning it cannot fail.
    try {
        if (text.empty()) return kEndMarker;
        if (n < 1) n = 1;
        std::size_t start = 0;
        for (int skipped = 1; skipped < n; ++skipped) {
            const std::size_t separator = text.find(kFieldSeparator, start);
            if (separator == std::wstring_view::npos) return kEndMarker;
            start = separator + 1;
        }
        // After a final separator `start` equals the text's size; find then gives npos and substr
        // an empty text, not an exception.
        const std::size_t end = text.find(kFieldSeparator, start);
        return std::wstring(text.substr(start, end == std::wstring_view::npos ? end : end - start));
    } catch (...) {
        return kEndMarker;
    }
}

int StoredValueCount(std::wstring_view text) noexcept {
    int count = 0;
    for (wchar_t c : text)
        if (c == kFieldSeparator) ++count;
    // With "|" as separator, "a|b" has one separator but counts 2, while "a|" stays at 1.
    if (!text.empty() && text.back() != kFieldSeparator) ++count;
    return count;
}

}  // namespace rv
