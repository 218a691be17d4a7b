// Drives the modal dialogs of the calling thread as a user would, from inside
// their own message loops: a thread timer hands the dialog on top to the next
// step of a script, and the steps click buttons and type into controls.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace rvtest {

// A script of steps, each run once on the dialog on top (the enabled, visible
// dialog window of this thread) when that dialog's caption is the one the
// step waits for. Runs while it lives; a script that has not finished within
// its time limit closes the dialogs still open, one each tick, and reports
// the step it was waiting for.
class DialogScript {
public:
    using Action = std::function<void(HWND dialog)>;

    explicit DialogScript(DWORD timeLimitMs = 20000);
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;
    ~DialogScript();

    // Adds a step for the dialog with that caption.
    DialogScript& On(const std::wstring& caption, Action act);

    // Every step has run.
    bool Finished() const { return next_ >= steps_.size(); }
    // Steps run so far.
    size_t StepsRun() const { return next_; }
    // The caption of the step the script stopped at when time ran out, or
    // empty.
    const std::wstring& TimedOutAt() const { return timedOutAt_; }

private:
    struct Step {
        std::wstring caption;
        Action act;
    };
    static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD);
    void OnTick();

    std::vector<Step> steps_;
    size_t next_ = 0;
    UINT_PTR timer_ = 0;
    DWORD start_ = 0;
    DWORD timeLimit_ = 0;
    std::wstring timedOutAt_;
};

// The enabled, visible dialog window of this thread that is on top, or null.
HWND TopDialog();
// The caption of a window.
std::wstring WindowText(HWND window);

// What a user does. Each fails the running test when a user could not do it
// (no such control, or one that is hidden or disabled).
//
// Clicks the button with that ID; the click is posted, so a dialog that it
// opens runs after the step has returned.
void PostClick(HWND dialog, int id);
// Clicks the button with that ID and returns once the dialog has handled
// the click (also for a dialog of another process).
void SendClick(HWND dialog, int id);
// Selects all the text of the edit control (or of the edit field of a combo
// box) with that ID and types text in its place, character by character.
void TypeInto(HWND dialog, int id, const std::wstring& text);
// The control's text.
std::wstring ControlText(HWND dialog, int id);
// The entries of a combo box's list, in list order.
std::vector<std::wstring> ComboEntries(HWND combo);
// The close box.
void CloseBox(HWND dialog);

}  // namespace rvtest
