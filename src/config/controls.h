// Wrappers that drive one control of a dialog window by method calls: check
// boxes and option buttons, combo boxes, edit fields. A wrapper holds only the
// control's handle; the control belongs to the dialog. A wrapper may be made
// before its dialog's window and bound to the control once the window exists.
#pragma once

#include <windows.h>

#include <string>

#include "windowing/interface_object.h"

namespace rv {

// Capacity of the buffer TRCEdit::GetText reads into, the terminator included.
inline constexpr int kEditTextCapacity = 32786;

class TRCObject : public FwObject {
public:
    // Acts on no window until bound.
    TRCObject() = default;
    // The control ControlID of the dialog Parent; none when it has none, and
    // the wrapper then acts on no window.
    TRCObject(UINT ControlID, HWND Parent) { Bind(ControlID, Parent); }

    // Drives the control ControlID of the dialog Parent from now on (none
    // when it has none).
    void Bind(UINT ControlID, HWND Parent) { hControl = ::GetDlgItem(Parent, int(ControlID)); }
    // Lets go of the control: the wrapper acts on no window again.
    void Unbind() { hControl = nullptr; }

    HWND Handle() const { return hControl; }
    void Enable(bool bEnable);

protected:
    HWND hControl = nullptr;
};

class TRCCheckBox : public TRCObject {
public:
    using TRCObject::TRCObject;

    void SetCheck(bool NewValue);
    // True when checked or indeterminate.
    bool GetCheck();
};

class TRCComboBox : public TRCObject {
public:
    using TRCObject::TRCObject;

    // Appends the text, or inserts it at its place when the combo box sorts.
    void AddComboItem(const std::wstring& Content);
    // The whole entry, however long; empty for an index outside the list.
    std::wstring GetComboItem(int ItemIndex);
    int GetComboSelection();
    // -1 clears the selection.
    void SetComboSelection(int index);
    int GetItemCount();
    // Selects the first entry that begins with Item, in any case; clears the
    // selection when none does.
    void SelectString(const std::wstring& Item);
};

class TRCEdit : public TRCObject {
public:
    using TRCObject::TRCObject;

    // At most kEditTextCapacity - 1 characters.
    std::wstring GetText();
    void SetText(const std::wstring& Text);
};

}  // namespace rv
