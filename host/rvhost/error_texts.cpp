/*
 * Turns platform error codes into text: fixed words for yes-or-no answers, hex for an HRESULT, and
 * Windows' own message where it has one.
 */
#include "rvhost/error_texts.h"

#include <cwchar>

namespace rvhost {

const char* AnswerText(HRESULT hr) {
    switch (hr) {
        case S_OK: return "S_OK";
        case S_FALSE: return "S_FALSE";
        default: return "failed";
    }
}

std::wstring HrText(HRESULT hr) {
    wchar_t hex[16];
    swprintf(hex, 16, L"0x%08lX", static_cast<unsigned long>(hr));
    return hex;
}

std::wstring SystemMessage(DWORD code) {
    // A failure whose call set no error code: the system's text for 0 would
    // be "Success".
    if (code == ERROR_SUCCESS) return L"the system gave no reason";
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the call stores the address of its own buffer through the cast pointer;
    // on failure text stays null.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = text ? text : L"";
    if (text) LocalFree(text);
    // System messages end in a line break, which would split any message that carries on after
    // this text.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    if (message.empty()) message = L"error " + std::to_wstring(code);
    return message;
}

}  // namespace rvhost
