// What the report object's parameter record holds: its fields by index, the
// kinds of content, and the record versions.
#pragma once

#include <windows.h>

#include <cstdint>

namespace rv {

// Kind of content of a report object. Stored as one byte; a stored record may
// carry a number outside the named values.
enum TOLEContentType : std::uint8_t {
    ctObject = 0,   // embedded OLE object
    ctFile = 1,     // object created from a named file
    ctFormula = 2,  // object created from a file named by a host formula
};

// Indexes of the parameter record.
namespace RvParam {
inline constexpr int Version = 0;
inline constexpr int ContentProvided = 1;
inline constexpr int FitToFrame = 2;
inline constexpr int ContentType = 3;
inline constexpr int StringContent = 4;
}  // namespace RvParam

// The record version this module writes, and the older one that stores only
// fields 1 to 3. A record of the version written holds one field per RvParam.
inline constexpr wchar_t kRecordVersion[] = L"2";
inline constexpr INT32 kRecordVersion1 = 1;
inline constexpr INT32 kRecordFields = RvParam::StringContent + 1;

}  // namespace rv
