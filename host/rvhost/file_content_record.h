// The record a host stores for an object given a file as its content.
#pragma once

#include <string>

namespace rvhost {

// The record for a new object whose content is the named file: version 2,
// no content yet, fitted to its frame or not, content type file.
std::string FileContentRecord(const std::wstring& file, bool fitToFrame);

// Whether the ANSI code page has every character of a file name. A record
// keeps the name in it, so a character it lacks would make the record name
// no such file; false with a message in *error then.
bool StorableFileName(const std::wstring& file, std::wstring* error);

}  // namespace rvhost
