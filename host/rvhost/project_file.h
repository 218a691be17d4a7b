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

#include <cstdint>
#include <string>
#include <vector>

#include "common/holders.h"

#include "rvhost/output_files.h"

namespace rvhost {

struct StoredObject {
    std::wstring name;    // the file the object was made from, for display
    std::string stream;   // what GetParameters wrote
};

// A project written object by object, each object's stream as it comes:
// into a temporary file beside its target, renamed over the target once the
// last object and the end mark are written, so that no stream waits in
// memory for the others and a failure leaves no half-written project (the
// temporary file goes with the writer).
class ProjectWriter {
public:
    // Starts a project of `count` objects; false with a message in *error.
    bool Start(const std::wstring& path, std::size_t count, std::wstring* error);
    // The next object; false with a message in *error.
    bool Add(const std::wstring& name, const std::string& stream, std::wstring* error);
    // Ends the project, all `count` objects added, and renames it over its
    // target; false with a message in *error.
    bool Finish(std::wstring* error);

private:
    TemporaryFile m_file;
    std::wstring m_path;
    std::size_t m_count = 0, m_added = 0;
};

// Writes the project to a temporary file beside `path` and renames it over
// `path`, so that a failure leaves no half-written project. false with a
// message in *error.
bool WriteProjectFile(const std::wstring& path, const std::vector<StoredObject>& objects, std::wstring* error);

// A project opened for reading: the whole file checked, from its signature
// to its end mark, and each object's name read, before any stream is; a
// stream is read when asked for, straight into the memory that keeps it.
class ProjectFile {
public:
    // false with a message in *error for a file that cannot be read, is not
    // a project, or is truncated or damaged.
    bool Open(const std::wstring& path, std::wstring* error);
    // Lets the file go; what was read stays.
    void Close() { m_file.Reset(); }

    std::size_t Count() const { return m_objects.size(); }
    const std::wstring& Name(std::size_t index) const { return m_objects[index].name; }
    std::uint32_t StreamSize(std::size_t index) const { return m_objects[index].length; }

    // Whether the memory free now holds every object's stream at once;
    // false with a message in *error when it does not.
    bool StreamsFitInMemory(std::wstring* error) const;
    // Reads object `index`'s stream into `out`, StreamSize(index) bytes;
    // false with a message in *error.
    bool ReadStreamInto(std::size_t index, void* out, std::wstring* error) const;
    // Object `index`'s stream in a string of its own; false with a message in
    // *error, also when memory for it runs out.
    bool ReadStream(std::size_t index, std::string* stream, std::wstring* error) const;
    // The message for a stream that memory cannot hold.
    std::wstring TooBigForMemory(std::size_t index) const;

private:
    struct Entry {
        std::wstring name;
        std::uint64_t offset = 0;  // of the stream's first byte in the file
        std::uint32_t length = 0;
    };
    std::wstring m_path;
    rv::UniqueHandleObject m_file;
    std::vector<Entry> m_objects;
};

// Reads and checks a whole project, every stream in memory of its own; false
// with a message in *error for a file that cannot be read, is not a project,
// is truncated or damaged, or is too big for the memory free.
bool ReadProjectFile(const std::wstring& path, std::vector<StoredObject>* objects, std::wstring* error);

// Where object `number` (from 1) of a project of `count` objects is; false
// with a message saying how many objects it holds when it has no such object.
bool FindStoredObject(std::size_t count, int number, std::size_t* index, std::wstring* error);

}  // namespace rvhost
