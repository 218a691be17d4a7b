// The container's insert-object dialog: the system's standard dialog (oledlg)
// in which the user picks a class to create a new object of, or a file to
// embed or link to; the new object then replaces the container's content.
#pragma once

#include <windows.h>

#include <string>

#include "container/ole_container.h"

namespace rv {

// What the user chose in the insert-object dialog: a class for a new object,
// or a file, to embed or to link to.
struct InsertChoice {
    bool fromFile = false;
    bool link = false;  // only with fromFile
    CLSID clsid = CLSID_NULL;
    std::wstring fileName;
};

// How an insert ended. Only Inserted changes the container.
enum class InsertOutcome {
    Inserted,         // the container holds the new object
    Cancelled,        // the user cancelled
    ClassKilled,      // the class, or the file's class, is marked as killed: nothing was made
    NotOleClass,      // the class, or the file's class, has a server but is no OLE object class: nothing was made
    LinkNotPossible,  // the link to the file cannot be made (Wine has no links)
    NoView,           // the object offers no view (IViewObject) to draw it with: refused
    Failed,           // the dialog could not be shown or the object could not be made
};

// Shows the insert-object dialog owned by `owner` and makes the object the
// user chose (InsertChosenObject). Linking is offered where the system's
// dialog offers it.
//
// Where the system's wide-character dialog is missing or does nothing (Wine's
// is a stub that returns at once), the ANSI dialog is shown instead; the name
// of a file is then read from the dialog's field in wide characters, so that
// a name typed there keeps characters outside the ANSI code page.
InsertOutcome InsertObjectDialog(TOleContainer& container, HWND owner, TOleContainer::SetAside* replaced = nullptr);

// Makes the object of `choice` in the container, which then replaces the
// object it held (set aside in `replaced` when given, see
// TOleContainer::CreateObject). The class is checked against the killed
// classes before anything is made, and an object without a view is closed
// again before it replaces anything. The container keeps a drawable picture
// of the new object, as of every object it makes.
InsertOutcome InsertChosenObject(TOleContainer& container, const InsertChoice& choice,
                                 TOleContainer::SetAside* replaced = nullptr);

}  // namespace rv
