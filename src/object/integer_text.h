// The integer value of a text, as stored records read their numeric fields.
#pragma once

#include <cstdint>
#include <string_view>

namespace rv {

// Leading blanks (spaces and tabs) are skipped, an optional sign is taken,
// then decimal digits, or hexadecimal digits after "$" or "0x" ("0X"). Reading
// stops at the first other character and the digits before it count; a text
// that starts with no digit reads as 0. Decimal reading also stops before a
// digit that would take the value beyond the 32-bit range; hexadecimal
// reading takes at most 32 bits, so "$FFFFFFFF" is -1.
std::int32_t IntegerValueOfText(std::wstring_view text) noexcept;

}  // namespace rv
