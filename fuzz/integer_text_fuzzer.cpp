// The integer value of any text, against a reading of the same rules in
// 64-bit arithmetic, and every value read back from its own decimal and
// hexadecimal forms.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_check.h"
#include "object/integer_text.h"

namespace {

int Digit(wchar_t c, int base) {
    int d = -1;
    if (c >= L'0' && c <= L'9') d = c - L'0';
    else if (c >= L'a' && c <= L'f') d = c - L'a' + 10;
    else if (c >= L'A' && c <= L'F') d = c - L'A' + 10;
    return d < base ? d : -1;
}

std::int32_t Expected(const std::wstring& t) {
    std::size_t i = t.find_first_not_of(L" \t");
    if (i == std::wstring::npos) return 0;
    const bool negative = t[i] == L'-';
    if (t[i] == L'-' || t[i] == L'+') ++i;
    int base = 10;
    if (t.compare(i, 1, L"$") == 0) base = 16, i += 1;
    else if (t.compare(i, 2, L"0x") == 0 || t.compare(i, 2, L"0X") == 0) base = 16, i += 2;
    const std::int64_t limit = negative ? 0x80000000LL : 0x7FFFFFFFLL;
    std::int64_t value = 0;
    for (int digits = 0; i < t.size() && Digit(t[i], base) >= 0; ++i, ++digits) {
        if (base == 16 && digits == 8) break;
        const std::int64_t next = value * base + Digit(t[i], base);
        if (base == 10 && next > limit) break;
        value = next;
    }
    if (negative) value = -value;
    return std::int32_t(std::uint32_t(std::uint64_t(value)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Each byte as one character: what matters are the ASCII ones.
    std::wstring text;
    for (std::size_t i = 0; i < size; ++i) text += wchar_t(data[i]);
    const std::int32_t value = rv::IntegerValueOfText(text);
    RV_FUZZ_CHECK(value == Expected(text));

    RV_FUZZ_CHECK(rv::IntegerValueOfText(std::to_wstring(value)) == value);
    wchar_t hex[16];
    std::swprintf(hex, 16, L"$%X", unsigned(value));
    RV_FUZZ_CHECK(rv::IntegerValueOfText(hex) == value);
    return 0;
}
