/*
 * Shows a modal dialog for editing one line of text and writes the result back into the caller's
 * buffer. RunFormulaEditor builds the dialog template in memory, so no resource is needed, and
 * passes an EditorState on its own stack to EditorProc. The procedure fills the field when the
 * dialog opens and touches the buffer only on OK. The result of EndDialog comes back through the
 * dialog call and becomes the answer.
 */
#include "engine/formula_editor.h"

#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

namespace rvhost {

namespace {

// Layout in dialog units.
constexpr short kWidth = 260;
// The buttons end at 41 + 14 = 55, which leaves a margin of 7 below, the same as on the right,
// where they end at 203 + 50 = 253.
constexpr short kHeight = 62;

// A dialog template built in memory: the header, the font, then each control,
// every item aligned to 4 bytes as the system requires.
class TemplateBuilder {
public:
    void Word(std::uint16_t w) { bytes_.push_back(w); }
    void Dword(std::uint32_t d) {
        Word(std::uint16_t(d & 0xFFFF));
        Word(std::uint16_t(d >> 16));
    }
    void Text(const wchar_t* text) {
        for (; *text; ++text) Word(std::uint16_t(*text));
        Word(0);
    }
    // An odd count of 2-byte units is off the 4-byte boundary by one unit. With the caption
    // "Formula" the header takes 33 units, so the first control starts at unit 34.
    void Align() {
        if (bytes_.size() % 2) Word(0);
    }

    // The order of the fields is fixed by the system. DS_SETFONT makes it expect the point size
    // and font name after the caption, and `items` must equal the number of Control calls that
    // follow.
    void Header(DWORD style, std::uint16_t items, const wchar_t* caption) {
        Dword(style | DS_SETFONT);
        Dword(0);  // extended style
        Word(items);
        Word(0);  // x
        Word(0);  // y
        Word(std::uint16_t(kWidth));
        Word(std::uint16_t(kHeight));
        Word(0);  // no menu
        Word(0);  // the system's dialog class
        Text(caption);
        Word(8);
        Text(L"MS Shell Dlg");
    }

    void Control(DWORD style, short x, short y, short cx, short cy, std::uint16_t id, std::uint16_t systemClass,
                 const wchar_t* text) {
        Align();
        Dword(style | WS_CHILD | WS_VISIBLE);
        Dword(0);
        Word(std::uint16_t(x));
        Word(std::uint16_t(y));
        Word(std::uint16_t(cx));
        Word(std::uint16_t(cy));
        Word(id);
        // Says that the next word is a class atom and not the start of a class name.
        Word(0xFFFF);
        Word(systemClass);
        Text(text);
        Word(0);  // no creation data
    }

    // The pointer holds until the next write, which may move the vector's storage.
    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data()); }

private:
    std::vector<std::uint16_t> bytes_;  // 2-byte units keep the template aligned to 4 from its start
};

// Atoms of the system's control classes in a template.
constexpr std::uint16_t kButton = 0x0080;
constexpr std::uint16_t kEdit = 0x0081;
constexpr std::uint16_t kStatic = 0x0082;

// Borrows its pointers; they stay valid because the modal call returns only after the dialog has
// closed.
struct EditorState {
    const wchar_t* title;
    const wchar_t* initial;  // the text as it came, terminated
    wchar_t* text;
    int capacity;
};

INT_PTR CALLBACK EditorProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_INITDIALOG: {
            auto* state = reinterpret_cast<EditorState*>(lParam);
            // lParam carries the state in this message alone, so it is kept for WM_COMMAND.
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            SetWindowTextW(dialog, state->title && *state->title ? state->title : kFormulaEditorCaption);
            HWND field = GetDlgItem(dialog, kFormulaEditorField);
            SendMessageW(field, EM_LIMITTEXT, WPARAM(state->capacity - 1), 0);
            SetWindowTextW(field, state->initial);
            return TRUE;  // the system gives the field the focus
        }
        case WM_COMMAND: {
            auto* state = reinterpret_cast<EditorState*>(GetWindowLongPtrW(dialog, DWLP_USER));
            // Enter and Esc arrive with a high word of 0, which equals BN_CLICKED, and so pass;
            // notifications from the edit field, such as EN_CHANGE, do not.
            if (!state || HIWORD(wParam) != BN_CLICKED) return FALSE;
            if (LOWORD(wParam) == IDOK) {
                HWND field = GetDlgItem(dialog, kFormulaEditorField);
                const int length = GetWindowTextLengthW(field);
                std::wstring edited(size_t(length) + 1, L'\0');
                edited.resize(size_t(GetWindowTextW(field, edited.data(), length + 1)));
                // The limit set on the field binds typing, not SetWindowTextW. A buffer of 10
                // characters without a terminator puts 10 into the field, and this cuts them to 9
                // to leave room for the terminator.
                if (edited.size() >= size_t(state->capacity)) edited.resize(size_t(state->capacity) - 1);
                edited.copy(state->text, edited.size());
                state->text[edited.size()] = L'\0';
                EndDialog(dialog, IDOK);
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            return FALSE;
        }
        default: return FALSE;
    }
}

}  // namespace

bool RunFormulaEditor(HWND parent, const wchar_t* title, wchar_t* text, int capacity) {
    if (!text || capacity <= 0) return false;
    try {
        TemplateBuilder dialog;
        dialog.Header(DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU, 4, kFormulaEditorCaption);
        dialog.Control(0, 7, 9, 40, 8, 0xFFFF, kStatic, L"&Formula:");
        dialog.Control(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 50, 7, 203, 14, kFormulaEditorField, kEdit, L"");
        dialog.Control(BS_DEFPUSHBUTTON | WS_TABSTOP, 147, 41, 50, 14, IDOK, kButton, L"OK");
        dialog.Control(BS_PUSHBUTTON | WS_TABSTOP, 203, 41, 50, 14, IDCANCEL, kButton, L"Cancel");
        const std::wstring initial(text, wcsnlen(text, size_t(capacity)));
        EditorState state{title, initial.c_str(), text, capacity};
        // A dialog that cannot be shown yields 0 or -1, which is not IDOK and so counts as Cancel.
        return DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialog.Get(), parent, &EditorProc,
                                       reinterpret_cast<LPARAM>(&state)) == IDOK;
    } catch (...) {
        return false;
    }
}

}  // namespace rvhost
