// A stored record's bytes split at the first 0x00, and the fields of its
// text: nothing is lost or read twice, and the fields put back together with
// their separators are the text.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "object/param_fields.h"
#include "object/record_split.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const rv::RecordSplit split = rv::SplitAtTerminator(bytes);

    RV_FUZZ_CHECK(split.text.data() == bytes.data());
    RV_FUZZ_CHECK(split.text.find('\0') == std::string_view::npos);
    RV_FUZZ_CHECK(split.text.size() + split.terminated + split.rest.size() == bytes.size());
    if (split.terminated) {
        RV_FUZZ_CHECK(bytes[split.text.size()] == '\0');
        RV_FUZZ_CHECK(split.rest.data() == bytes.data() + split.text.size() + 1);
    } else {
        RV_FUZZ_CHECK(split.rest.empty());
    }

    // Each byte as one character: the code page decides which character,
    // never where a separator is in a single-byte one.
    std::wstring text;
    for (unsigned char c : split.text) text += wchar_t(c);
    const int values = rv::StoredValueCount(text);
    std::wstring joined;
    for (int n = 1; n <= values; ++n) {
        const std::wstring field = rv::GetString(text, n);
        RV_FUZZ_CHECK(field.find(rv::kFieldSeparator) == std::wstring::npos);
        joined += field;
        if (n < values || text.back() == rv::kFieldSeparator) joined += rv::kFieldSeparator;
    }
    RV_FUZZ_CHECK(joined == text);
    const std::size_t separators = std::size_t(values) - (!text.empty() && text.back() != rv::kFieldSeparator);
    RV_FUZZ_CHECK(rv::GetString(text, int(separators) + 2) == rv::kEndMarker);
    return 0;
}
