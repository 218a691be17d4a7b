/*
 * Parses a number in one pass over the text: blanks, sign, radix prefix, then digits. Bad input is
 * not reported; the digits read so far make the result.
 */
#include "object/integer_text.h"

#include <cstdint>

namespace rv {

namespace {

int HexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

}  // namespace

std::int32_t IntegerValueOfText(std::wstring_view text) noexcept {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;

    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';

    bool hex = false;
    if (i < text.size() && text[i] == L'$') {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == L'0' && (text[i + 1] == L'x' || text[i + 1] == L'X')) {
        hex = true;
        i += 2;
    }

    if (hex) {
        std::uint32_t value = 0;
        for (int digits = 0; i < text.size() && digits < 8; ++i, ++digits) {
            const int d = HexDigit(text[i]);
            if (d < 0) break;
            value = value << 4 | std::uint32_t(d);
        }
        // Unsigned negation wraps without undefined behaviour: "-$1" becomes 0xFFFFFFFF, which is
        // -1.
        if (negative) value = 0u - value;
        return std::int32_t(value);
    }

    // Magnitude limit: 2^31 - 1, or 2^31 for a negative value.
    const std::uint32_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
    std::uint32_t value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        const std::uint32_t d = std::uint32_t(text[i] - L'0');
        // Tests before multiplying, so value never overflows. For "2147483648", value is 214748364
        // and d is 8: the positive bound is 214748363, so reading stops there, while with a minus
        // sign it is 214748364 and the digit is taken.
        if (value > (limit - d) / 10) break;
        value = value * 10 + d;
    }
    return negative ? std::int32_t(0u - value) : std::int32_t(value);
}

}  // namespace rv
