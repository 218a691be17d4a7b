// Texts of the report object's content: what may be stored as string
// content, which names count as existing files, the file name a formula's
// value gives, and the caption a project path gives.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>

namespace rv {

// `text` without U+0017 and U+0000, which would end a field or the record.
std::wstring StorableText(std::wstring text);

// True when `name` names an existing file on a disk: not a directory, not a
// device (CON, NUL, "\\.\..."), links followed.
bool FileExists(const std::wstring& name);

// The text form of a formula's value; empty for values that have none (null,
// error, objects, arrays, references) or that do not convert.
std::wstring VariantText(const VARIANT& value);

// The part of a path after its last backslash or colon.
std::wstring LastPathComponent(const std::wstring& path);

}  // namespace rv
