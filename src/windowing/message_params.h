// The decoded parameter records that the dispatcher hands to the message
// handlers of an Fw window, one per message that carries data.
// "Low word" and "high word" are the low and high 16 bits of a parameter.
#pragma once

#include <windows.h>

#include <cstdint>

#include "windowing/interface_object.h"

namespace rv {

struct FwParamOnCommand {
    std::int32_t nID = 0;    // low word of WParam
    HWND hCtl = nullptr;     // LParam
    std::int32_t nCode = 0;  // high word of WParam
};

struct FwParamOnSysCommand {
    std::uint32_t wCmdType = 0;  // WParam
    std::int32_t xPos = 0;       // low word of LParam
    std::int32_t yPos = 0;       // high word of LParam
};

struct FwParamOnActivate {
    std::int32_t nActivateMode = 0;  // low word of WParam
    bool bMinimized = false;         // high word of WParam is nonzero
    HWND hWindow = nullptr;          // LParam
};

struct FwParamOnTimer {
    UINT_PTR nTimer = 0;               // WParam
    TIMERPROC pfnTimerProc = nullptr;  // LParam
};

struct FwParamOnMove {
    std::int32_t x = 0;  // low word of LParam
    std::int32_t y = 0;  // high word of LParam
};

struct FwParamOnSize {
    std::int32_t nSizeType = 0;  // WParam
    std::int32_t nWidth = 0;     // low word of LParam
    std::int32_t nHeight = 0;    // high word of LParam
};

struct FwParamOnEnterIdle {
    std::int32_t nSource = 0;  // WParam
    HWND hWnd = nullptr;       // LParam
};

struct FwParamOnInitMenu {
    HMENU hMenu = nullptr;  // WParam
};

struct FwParamOnInitMenuPopup {
    HMENU hMenu = nullptr;     // WParam
    std::int32_t nIndex = 0;   // low word of LParam
    bool bSystemMenu = false;  // high word of LParam is nonzero
};

struct FwParamOnKey {
    std::int32_t nVKCode = 0;   // WParam
    std::int32_t nKeyData = 0;  // LParam
};

// Mouse buttons as FwParamMouseState numbers them.
inline constexpr std::uint32_t kMouseButtonLeft = 0;
inline constexpr std::uint32_t kMouseButtonMiddle = 1;
inline constexpr std::uint32_t kMouseButtonRight = 2;

struct FwParamMouseState {
    std::uint32_t nKeys = 0;    // WParam
    std::uint32_t nButton = 0;  // which button the message is about
    TPoint ptPos;               // client coordinates from LParam, signed
};

// Filled by FwWindow::BeginPaint, for an OnPaint override.
struct FwParamOnPaint {
    HDC hPaintDC = nullptr;
    PAINTSTRUCT PaintInfo{};
};

}  // namespace rv
