// Report objects to and from the bytes a project keeps: the stream an object
// writes with GetParameters and reads back with SetParameters.
#pragma once

#include <objidl.h>
#include <wrl/client.h>

#include <string>

#include "rvhost/host_session.h"

namespace rvhost {

// A memory stream holding `bytes`, positioned at its start; null when memory
// runs out.
Microsoft::WRL::ComPtr<IStream> MemoryStream(const std::string& bytes);

// A new object that has read `stream`; null with a message in *error.
Microsoft::WRL::ComPtr<rv::IRvXObject> ObjectFromStream(HostSession& session, const std::string& stream,
                                                        std::wstring* error);

// What the object writes of itself; false with a message in *error.
bool StreamOfObject(rv::IRvXObject* object, std::string* stream, std::wstring* error);

// The record a host stores for a new object whose content is the named file:
// version 2, no content yet, fitted to its frame or not, content type file.
std::string FileContentRecord(const std::wstring& file, bool fitToFrame);

// Whether the ANSI code page has every character of a file name. A record
// keeps the name in it, so a character it lacks would make the record name
// no such file; false with a message in *error then.
bool StorableFileName(const std::wstring& file, std::wstring* error);

// The full form of a path, or the path itself when it has none.
std::wstring FullPathOf(const std::wstring& path);

// The message on stderr and the exit code for input that cannot be used.
int FailWith(const std::wstring& message);

// Parses a decimal number in [lowest, highest], with an optional minus sign.
bool ParseNumber(const std::wstring& text, long long lowest, long long highest, long long* value);

}  // namespace rvhost
