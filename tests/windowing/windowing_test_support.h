// Shared pieces of the windowing layer tests: what a thread's windows and queue
// hold, a fixture that checks nothing is left behind, and a record of the
// messages sent to windows.
#pragma once

#include <windows.h>

#include "windowing/window.h"

#include <string>
#include <vector>

#include "support/test_support.h"

namespace fwtest {

// The top-level windows of the calling thread.
std::vector<HWND> ThreadWindows();

// Removes a quit message posted to this thread; true and its exit code when
// there was one.
bool TakeQuitMessage(int* exitCode = nullptr);

// Dispatches every message waiting in this thread's queue, leaving a quit
// message in place.
void Pump();

// A number as "0x1a2b", for messages.
std::string HexNumber(std::uintptr_t value);

// The executable, which holds the tests' dialog templates.
HMODULE TestModule();

// Checks after each test that the test left no window of the thread, no
// "@@self" value pointing at an object, no Fw window class and no
// quit message behind.
class WindowingTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    std::vector<HWND> windowsBefore_;
};

// Records the messages sent to the windows of this thread while it lives
// (a WH_CALLWNDPROC hook).
class SentMessages {
public:
    SentMessages();
    SentMessages(const SentMessages&) = delete;
    SentMessages& operator=(const SentMessages&) = delete;
    ~SentMessages();

    // The messages sent to `window`, in order.
    std::vector<UINT> To(HWND window) const;

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);

    HHOOK hook_ = nullptr;
    std::vector<std::pair<HWND, UINT>> sent_;
    static SentMessages* current_;
};

// A plain top-level window of the system's "STATIC" class, destroyed with
// the holder.
class PlainWindow {
public:
    explicit PlainWindow(DWORD style = WS_OVERLAPPED, HWND parent = nullptr, int id = 0);
    PlainWindow(const PlainWindow&) = delete;
    PlainWindow& operator=(const PlainWindow&) = delete;
    ~PlainWindow();
    HWND Get() const { return window_; }

private:
    HWND window_;
};

// A window of a test class of its own whose procedure notes every message it
// gets, for taking over. Destroyed with the holder.
class OwnProcWindow {
public:
    explicit OwnProcWindow(DWORD style = WS_OVERLAPPED, HWND parent = nullptr);
    OwnProcWindow(const OwnProcWindow&) = delete;
    OwnProcWindow& operator=(const OwnProcWindow&) = delete;
    ~OwnProcWindow();
    HWND Get() const { return window_; }
    // The messages its own procedure got, in order.
    const std::vector<UINT>& Received() const { return received_; }
    static WNDPROC Procedure() { return &Proc; }

private:
    static LRESULT CALLBACK Proc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

    HWND window_ = nullptr;
    std::vector<UINT> received_;
};

}  // namespace fwtest
