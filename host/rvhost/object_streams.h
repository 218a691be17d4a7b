// Report objects to and from the bytes a project keeps: the stream an object
// writes with GetParameters and reads back with SetParameters.
#pragma once

#include <objidl.h>
#include <wrl/client.h>

#include <string>

#include "rvhost/host_session.h"
#include "rvhost/project_file.h"

namespace rvhost {

// A memory stream holding `bytes`, positioned at its start; null when memory
// runs out.
Microsoft::WRL::ComPtr<IStream> MemoryStream(const std::string& bytes);

// A new object that has read `stream`; null with a message in *error.
Microsoft::WRL::ComPtr<rv::IRvXObject> ObjectFromStream(HostSession& session, const std::string& stream,
                                                        std::wstring* error);

// Object `index`'s stream of the project in a memory stream of its own, read
// straight into it, positioned at its start; null with a message in *error.
Microsoft::WRL::ComPtr<IStream> ProjectObjectStream(const ProjectFile& project, std::size_t index,
                                                    std::wstring* error);

// A new object that has read object `index`'s stream of the project; null
// with a message in *error.
Microsoft::WRL::ComPtr<rv::IRvXObject> ObjectFromProject(HostSession& session, const ProjectFile& project,
                                                         std::size_t index, std::wstring* error);

// What the object writes of itself; false with a message in *error.
bool StreamOfObject(rv::IRvXObject* object, std::string* stream, std::wstring* error);

}  // namespace rvhost
