// The container's insert-object dialog: the system's standard dialog (oledlg)
// in which the user picks a class to create a new object of, or a file to
// embed; the new object then replaces the container's content.
#pragma once

#include <windows.h>

namespace rv {

class TOleContainer;

// Shows the insert-object dialog owned by `owner` and, when the user confirms
// it, makes the new object in the container, which then replaces the object
// it held (the container keeps a drawable picture of it, as of every object it
// makes). S_OK: the container holds the new object. S_FALSE: the user
// cancelled, and the container is as it was. A failure: the dialog could not
// be shown or the object could not be made; the container still holds the
// object it held before.
//
// Where the system's wide-character dialog is missing or does nothing (Wine's
// is a stub that returns at once), the ANSI dialog is shown instead; the name
// of a file is then read from the dialog's field in wide characters, so that
// a name typed there keeps characters outside the ANSI code page.
HRESULT InsertObjectDialog(TOleContainer& container, HWND owner);

}  // namespace rv
