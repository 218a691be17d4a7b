// The text a formula's value gives as a file name.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>

namespace rv {

// The text form of a formula's value; empty for values that have none (null,
// error, objects, arrays, references) or that do not convert.
std::wstring VariantText(const VARIANT& value);

}  // namespace rv
