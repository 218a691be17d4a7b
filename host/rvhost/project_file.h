// The project file rvhost keeps objects in: each object's stream exactly as
// the object wrote it, with the name of the file it was made from.
//
// Layout (numbers 32-bit little-endian):
//   "RVHPROJ1"                       8 bytes
//   object count N                   1 to 10000
//   N times: name length, name (UTF-8), stream length, stream bytes
//   "END."                           4 bytes, and nothing after it
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace rvhost {

struct StoredObject {
    std::wstring name;    // the file the object was made from, for display
    std::string stream;   // what GetParameters wrote
};

// Writes the project to a temporary file beside `path` and renames it over
// `path`, so that a failure leaves no half-written project. false with a
// message in *error.
bool WriteProjectFile(const std::wstring& path, const std::vector<StoredObject>& objects, std::wstring* error);

// Reads and checks a whole project; false with a message in *error for a file
// that cannot be read, is not a project, or is truncated or damaged.
bool ReadProjectFile(const std::wstring& path, std::vector<StoredObject>* objects, std::wstring* error);

// Where object `number` (from 1) of the project is; false with a message
// saying how many objects it holds when it has no such object.
bool FindStoredObject(const std::vector<StoredObject>& objects, int number, std::size_t* index, std::wstring* error);

}  // namespace rvhost
