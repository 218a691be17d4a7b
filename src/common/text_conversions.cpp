/*
 * Converts between UTF-16 and 8-bit text with the Windows conversion functions, called twice:
 * first to learn the size, then to fill a string of that size. The exported functions choose the
 * code page and flags and leave the work to shared helpers. Empty text, or text the system refuses
 * to convert, gives an empty string or a length of 0.
 */
#include "common/text_conversions.h"

#include <windows.h>

#include <climits>
#include <new>

namespace rv {

namespace {

// The system's conversions count in int.
int CheckedLength(std::size_t length) {
    // Cast to int, a longer length could turn negative, and -1 would make the system search for a
    // terminating zero, which a view need not have.
    if (length > std::size_t(INT_MAX)) throw std::bad_alloc();
    return int(length);
}

// The ANSI text that is stored or handed to the host: no look-alikes.
constexpr DWORD kAnsiFlags = WC_NO_BEST_FIT_CHARS;

int NarrowSize(UINT codePage, DWORD flags, std::wstring_view text) {
    return WideCharToMultiByte(codePage, flags, text.data(), CheckedLength(text.size()), nullptr, 0, nullptr, nullptr);
}

std::string Narrow(UINT codePage, DWORD flags, std::wstring_view text) {
    std::string out;
    // The system fails on a length of 0, so empty text is answered before the call.
    if (text.empty()) return out;
    const int size = NarrowSize(codePage, flags, text);
    if (size <= 0) return out;
    out.resize(std::size_t(size));
    // The plain cast is enough: NarrowSize has already put this length through CheckedLength.
    const int written =
        WideCharToMultiByte(codePage, flags, text.data(), int(text.size()), out.data(), size, nullptr, nullptr);
    out.resize(std::size_t(written > 0 ? written : 0));
    return out;
}

std::wstring Widen(UINT codePage, std::string_view bytes) {
    std::wstring out;
    if (bytes.empty()) return out;
    const int length = CheckedLength(bytes.size());
    const int size = MultiByteToWideChar(codePage, 0, bytes.data(), length, nullptr, 0);
    if (size <= 0) return out;
    out.resize(std::size_t(size));
    const int written = MultiByteToWideChar(codePage, 0, bytes.data(), length, out.data(), size);
    out.resize(std::size_t(written > 0 ? written : 0));
    return out;
}

}  // namespace

std::string ToAnsi(std::wstring_view text) { return Narrow(CP_ACP, kAnsiFlags, text); }

std::size_t AnsiLength(std::wstring_view text) {
    if (text.empty()) return 0;
    // Must use the code page and flags of ToAnsi, or the two counts could differ.
    const int size = NarrowSize(CP_ACP, kAnsiFlags, text);
    return std::size_t(size > 0 ? size : 0);
}

std::wstring FromAnsi(std::string_view bytes) { return Widen(CP_ACP, bytes); }

std::string ToAnsiWithBestFit(std::wstring_view text) { return Narrow(CP_ACP, 0, text); }

// UTF-8 has every character, so nothing is fitted; Windows refuses the
// best-fit flag for it.
std::string ToUtf8(std::wstring_view text) { return Narrow(CP_UTF8, 0, text); }

std::wstring FromUtf8(std::string_view bytes) { return Widen(CP_UTF8, bytes); }

}  // namespace rv
