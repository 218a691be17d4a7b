#include "support/dialog_driver.h"

#include <gtest/gtest.h>

#include <map>

namespace rvtest {

namespace {

constexpr UINT kTickMs = 40;

// The scripts that are running, by timer; timers of a thread call back on it.
std::map<UINT_PTR, DialogScript*>& RunningScripts() {
    static auto* scripts = new std::map<UINT_PTR, DialogScript*>();
    return *scripts;
}

struct Search {
    HWND found = nullptr;
};

BOOL CALLBACK FindTopDialog(HWND window, LPARAM lParam) {
    wchar_t cls[16] = {};
    GetClassNameW(window, cls, 16);
    if (std::wstring(cls) != L"#32770" || !IsWindowVisible(window) || !IsWindowEnabled(window)) return TRUE;
    reinterpret_cast<Search*>(lParam)->found = window;
    return FALSE;
}

// The control with that ID; fails the test unless a user could reach it.
HWND UsableControl(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    if (!control) {
        ADD_FAILURE() << "the dialog has no control " << id;
        return nullptr;
    }
    if (!IsWindowVisible(control) || !IsWindowEnabled(control)) {
        ADD_FAILURE() << "control " << id << " is hidden or disabled: a user cannot use it";
        return nullptr;
    }
    return control;
}

// The control if it is an edit field, else the edit field inside it (that of
// a combo box, or of the combo box inside an extended one); null if none.
HWND EditField(HWND control) {
    wchar_t cls[32] = {};
    GetClassNameW(control, cls, 32);
    if (lstrcmpiW(cls, L"Edit") == 0) return control;
    for (HWND child = GetWindow(control, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (HWND edit = EditField(child)) return edit;
    return nullptr;
}

}  // namespace

DialogScript::DialogScript(DWORD timeLimitMs) : start_(GetTickCount()), timeLimit_(timeLimitMs) {
    timer_ = SetTimer(nullptr, 0, kTickMs, &DialogScript::Tick);
    if (timer_) RunningScripts()[timer_] = this;
}

DialogScript::~DialogScript() {
    if (timer_) {
        KillTimer(nullptr, timer_);
        RunningScripts().erase(timer_);
    }
}

DialogScript& DialogScript::On(const std::wstring& caption, Action act) {
    steps_.push_back({caption, std::move(act)});
    return *this;
}

void CALLBACK DialogScript::Tick(HWND, UINT, UINT_PTR id, DWORD) {
    auto found = RunningScripts().find(id);
    if (found != RunningScripts().end()) found->second->OnTick();
}

void DialogScript::OnTick() {
    HWND top = TopDialog();
    if (GetTickCount() - start_ > timeLimit_) {
        if (timedOutAt_.empty()) {
            timedOutAt_ = Finished() ? L"(dialogs left open)" : steps_[next_].caption;
            if (!Finished()) ADD_FAILURE() << "the script timed out waiting for a dialog";
            if (top) ADD_FAILURE() << "the dialog on top: " << testing::PrintToString(WindowText(top));
        }
        if (top) PostMessageW(top, WM_CLOSE, 0, 0);
        return;
    }
    if (!top || Finished() || WindowText(top) != steps_[next_].caption) return;
    // The step may run a modal loop of its own, in which this timer ticks
    // again: it counts as run before it starts.
    Action act = steps_[next_++].act;
    act(top);
}

HWND TopDialog() {
    Search search;
    EnumThreadWindows(GetCurrentThreadId(), &FindTopDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::wstring WindowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::wstring text(size_t(length) + 1, L'\0');
    text.resize(size_t(GetWindowTextW(window, text.data(), length + 1)));
    return text;
}

void PostClick(HWND dialog, int id) {
    if (HWND button = UsableControl(dialog, id)) PostMessageW(button, BM_CLICK, 0, 0);
}

void SendClick(HWND dialog, int id) {
    if (HWND button = UsableControl(dialog, id)) SendMessageW(button, BM_CLICK, 0, 0);
}

void TypeInto(HWND dialog, int id, const std::wstring& text) {
    HWND control = UsableControl(dialog, id);
    if (!control) return;
    control = EditField(control);
    if (!control) {
        ADD_FAILURE() << "control " << id << " has no edit field";
        return;
    }
    SetFocus(control);
    SendMessageW(control, EM_SETSEL, 0, -1);
    SendMessageW(control, WM_CHAR, VK_BACK, 1);
    for (wchar_t c : text) SendMessageW(control, WM_CHAR, c, 1);
}

std::wstring ControlText(HWND dialog, int id) { return WindowText(GetDlgItem(dialog, id)); }

std::vector<std::wstring> ComboEntries(HWND combo) {
    std::vector<std::wstring> entries;
    const int count = int(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        std::wstring text(size_t(SendMessageW(combo, CB_GETLBTEXTLEN, i, 0)) + 1, L'\0');
        text.resize(size_t(SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()))));
        entries.push_back(text);
    }
    return entries;
}

void CloseBox(HWND dialog) { PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); }

}  // namespace rvtest
