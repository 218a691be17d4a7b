/*
 * Turns calls on the wrappers into window messages and window functions on the control's handle.
 * Texts are read into a buffer sized beforehand and then cut to what was really copied.
 */
#include "config/controls.h"

namespace rv {

void TRCObject::Enable(bool bEnable) { EnableWindow(hControl, bEnable); }

void TRCCheckBox::SetCheck(bool NewValue) {
    SendMessageW(hControl, BM_SETCHECK, NewValue ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool TRCCheckBox::GetCheck() { return SendMessageW(hControl, BM_GETCHECK, 0, 0) != 0; }

void TRCComboBox::AddComboItem(const std::wstring& Content) {
    SendMessageW(hControl, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Content.c_str()));
}

std::wstring TRCComboBox::GetComboItem(int ItemIndex) {
    const LRESULT length = SendMessageW(hControl, CB_GETLBTEXTLEN, WPARAM(ItemIndex), 0);
    // CB_ERR (-1) for a bad index and 0 for an empty entry both end here.
    if (length <= 0) return {};
    // One character more than the length, because CB_GETLBTEXT also writes the terminating zero.
    std::wstring item(std::size_t(length) + 1, L'\0');
    const LRESULT copied = SendMessageW(hControl, CB_GETLBTEXT, WPARAM(ItemIndex), reinterpret_cast<LPARAM>(item.data()));
    if (copied <= 0) return {};
    item.resize(std::size_t(copied < length ? copied : length));
    // The text up to its first zero.
    item.resize(wcsnlen(item.c_str(), item.size()));
    return item;
}

int TRCComboBox::GetComboSelection() { return int(SendMessageW(hControl, CB_GETCURSEL, 0, 0)); }

void TRCComboBox::SetComboSelection(int index) { SendMessageW(hControl, CB_SETCURSEL, WPARAM(index), 0); }

int TRCComboBox::GetItemCount() { return int(SendMessageW(hControl, CB_GETCOUNT, 0, 0)); }

void TRCComboBox::SelectString(const std::wstring& Item) {
    // The -1 starts the search at the top of the list. Without a match the answer is CB_ERR, also
    // -1, which SetComboSelection passes on to clear the selection.
    const LRESULT found = SendMessageW(hControl, CB_FINDSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(Item.c_str()));
    SetComboSelection(int(found));
}

std::wstring TRCEdit::GetText() {
    std::wstring text(std::size_t(kEditTextCapacity), L'\0');
    // A longer text is cut to fit, with room kept for the terminating zero.
    const int copied = GetWindowTextW(hControl, text.data(), kEditTextCapacity);
    text.resize(std::size_t(copied > 0 ? copied : 0));
    return text;
}

void TRCEdit::SetText(const std::wstring& Text) { SetWindowTextW(hControl, Text.c_str()); }

}  // namespace rv
