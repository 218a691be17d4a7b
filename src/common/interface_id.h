// Binds an interface identifier to its interface type, once, so that
// __uuidof(Interface) and Microsoft::WRL::ComPtr<Interface>::As find it and
// type and identifier cannot disagree.
//
//   RV_INTERFACE_ID(rv, IRvXObject, "3CBAE4E9-8880-11D2-96A3-0060086FEFD4")
//
// Use it at global scope, after the interface has been declared (a forward
// declaration is enough). The identifier is written as text in the registry
// form without braces; MinGW-w64 gets the numbers parsed from it at compile
// time, MSVC the text itself.
#pragma once

#include <windows.h>

#include <cstddef>

namespace rv::detail {

constexpr bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

constexpr unsigned HexDigit(char c) {
    return c <= '9' ? unsigned(c - '0') : c <= 'F' ? unsigned(c - 'A' + 10) : unsigned(c - 'a' + 10);
}

// The number written by `count` hex digits of `text` from `first` on.
constexpr unsigned long HexField(const char* text, std::size_t first, std::size_t count) {
    unsigned long value = 0;
    for (std::size_t i = first; i < first + count; ++i) value = value * 16 + HexDigit(text[i]);
    return value;
}

// True for "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX".
template <std::size_t N>
constexpr bool IsGuidText(const char (&text)[N]) {
    if (N != 37) return false;
    for (std::size_t i = 0; i < 36; ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !IsHexDigit(text[i])) return false;
    }
    return true;
}

// Offsets of the eight bytes of Data4 in the text.
inline constexpr std::size_t kData4Offsets[8] = {19, 21, 24, 26, 28, 30, 32, 34};

constexpr GUID GuidFromText(const char* text) {
    GUID guid{};
    guid.Data1 = HexField(text, 0, 8);
    guid.Data2 = static_cast<unsigned short>(HexField(text, 9, 4));
    guid.Data3 = static_cast<unsigned short>(HexField(text, 14, 4));
    for (std::size_t i = 0; i < 8; ++i) guid.Data4[i] = static_cast<unsigned char>(HexField(text, kData4Offsets[i], 2));
    return guid;
}

}  // namespace rv::detail

#define RV_GUID_BYTE_(text, i) static_cast<unsigned char>(::rv::detail::HexField(text, ::rv::detail::kData4Offsets[i], 2))

#if defined(_MSC_VER)
#define RV_INTERFACE_ID(ns, Interface, text)                           \
    static_assert(::rv::detail::IsGuidText(text), "malformed identifier"); \
    namespace ns {                                                     \
    struct __declspec(uuid(text)) Interface;                           \
    }
#else
#define RV_INTERFACE_ID(ns, Interface, text)                                                              \
    static_assert(::rv::detail::IsGuidText(text), "malformed identifier");                                \
    __CRT_UUID_DECL(ns::Interface, ::rv::detail::HexField(text, 0, 8),                                    \
                    static_cast<unsigned short>(::rv::detail::HexField(text, 9, 4)),                      \
                    static_cast<unsigned short>(::rv::detail::HexField(text, 14, 4)), RV_GUID_BYTE_(text, 0), \
                    RV_GUID_BYTE_(text, 1), RV_GUID_BYTE_(text, 2), RV_GUID_BYTE_(text, 3),                 \
                    RV_GUID_BYTE_(text, 4), RV_GUID_BYTE_(text, 5), RV_GUID_BYTE_(text, 6),                 \
                    RV_GUID_BYTE_(text, 7))
#endif
