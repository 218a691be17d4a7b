// The host's formula editor: a small modal dialog with the formula in an edit
// field, OK and Cancel.
#pragma once

#include <windows.h>

namespace rvhost {

// Caption of the editor when the caller gives no title.
inline constexpr wchar_t kFormulaEditorCaption[] = L"Formula";
// Control ID of the editor's formula field.
inline constexpr int kFormulaEditorField = 100;

// Shows the editor owned by `parent` (none for no owner) with the text of
// `text`, whose capacity is `capacity` characters including the terminator.
// On OK the edited text replaces it, cut to fit, and the answer is true; on
// Cancel, or when the dialog cannot be shown, the text stays and the answer
// is false.
bool RunFormulaEditor(HWND parent, const wchar_t* title, wchar_t* text, int capacity);

}  // namespace rvhost
