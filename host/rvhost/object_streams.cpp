/*
 * Moves the stored bytes of report objects between strings, project files and the streams the
 * module reads and writes. Loading puts the bytes into a memory stream and hands it to
 * SetParameters of a new object from the session. Storing goes the other way: GetParameters fills
 * an empty stream, which is then copied into a string. An object from a project is read straight
 * into the global memory behind its stream, with no string in between.
 */
#include "rvhost/object_streams.h"

#include <cstdint>

#include "common/holders.h"

#include "rvhost/error_texts.h"

namespace rvhost {

using Microsoft::WRL::ComPtr;

ComPtr<IStream> MemoryStream(const std::string& bytes) {
    ComPtr<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) return nullptr;
    ULONG written = 0;
    // The count passed is a ULONG, so a string of 4 GB or more would be cut; comparing written
    // with the full size catches that as well as a short write.
    if (!bytes.empty() && (FAILED(stream->Write(bytes.data(), ULONG(bytes.size()), &written)) ||
                           written != bytes.size()))
        return nullptr;
    // Writing left the position at the end; a reader starting there would get no bytes.
    stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
    return stream;
}

namespace {

// A new object that has read `stream`; null with a message in *error that
// says what could not be read (`what`).
ComPtr<rv::IRvXObject> ObjectReading(HostSession& session, IStream* stream, const std::wstring& what,
                                     std::wstring* error) {
    auto object = session.NewObject(error);
    if (!object) return nullptr;
    const HRESULT hr = object->SetParameters(stream);
    if (FAILED(hr)) {
        *error = L"the module could not " + what + L" (" + HrText(hr) + L")";
        return nullptr;
    }
    return object;
}

// The object's stored form, as its GetParameters writes it.
HRESULT StoredFormOf(rv::IRvXObject* object, std::string* bytes) {
    auto stream = MemoryStream({});
    if (!stream) return E_OUTOFMEMORY;
    HRESULT hr = object->GetParameters(stream.Get());
    if (FAILED(hr)) return hr;
    STATSTG stat{};
    hr = stream->Stat(&stat, STATFLAG_NONAME);
    if (FAILED(hr)) return hr;
    // A size of 4 GB or more fits neither LowPart nor the single Read below.
    if (stat.cbSize.HighPart) return E_OUTOFMEMORY;
    bytes->assign(stat.cbSize.LowPart, '\0');
    // An object that wrote nothing counts as success with an empty string.
    if (bytes->empty()) return hr;
    // GetParameters moved the position past what it wrote, so the read has to start over from the
    // front.
    stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
    ULONG read = 0;
    hr = stream->Read(bytes->data(), ULONG(bytes->size()), &read);
    if (FAILED(hr)) return hr;
    return read == bytes->size() ? hr : E_FAIL;
}

}  // namespace

ComPtr<rv::IRvXObject> ObjectFromStream(HostSession& session, const std::string& bytes, std::wstring* error) {
    auto stream = MemoryStream(bytes);
    if (!stream) {
        *error = L"out of memory";
        return nullptr;
    }
    return ObjectReading(session, stream.Get(), L"read the stored object", error);
}

ComPtr<rv::IRvXObject> ObjectFromProject(HostSession& session, const ProjectFile& project, std::size_t index,
                                         std::wstring* error) {
    auto stream = ProjectObjectStream(project, index, error);
    return stream ? ObjectReading(session, stream.Get(), L"load " + project.Name(index), error) : nullptr;
}

ComPtr<IStream> ProjectObjectStream(const ProjectFile& project, std::size_t index, std::wstring* error) {
    const std::uint32_t size = project.StreamSize(index);
    // A block of no bytes is one of one byte to GlobalAlloc; the stream is
    // then given its true size.
    rv::UniqueGlobal memory(GlobalAlloc(GMEM_MOVEABLE, size ? size : 1));
    if (!memory) {
        *error = project.TooBigForMemory(index);
        return nullptr;
    }
    {
        // The inner block ends the lock before the stream takes over the memory.
        const rv::LockedGlobal bytes(memory.Get());
        if (!bytes.Data()) {
            *error = project.TooBigForMemory(index);
            return nullptr;
        }
        if (!project.ReadStreamInto(index, bytes.Data(), error)) return nullptr;
    }
    ComPtr<IStream> stream;
    // TRUE makes the stream free the memory on its last release. Until this call succeeds the
    // holder still owns it, so a failure here frees it once.
    if (FAILED(CreateStreamOnHGlobal(memory.Get(), TRUE, &stream))) {
        *error = project.TooBigForMemory(index);
        return nullptr;
    }
    memory.Release();  // the stream's now
    ULARGE_INTEGER streamSize;
    streamSize.QuadPart = size;
    // GlobalAlloc may round a block up, and the stream takes the block's size as its own; without
    // this, a reader could run on into bytes that are not the object's.
    if (FAILED(stream->SetSize(streamSize))) {
        *error = project.TooBigForMemory(index);
        return nullptr;
    }
    return stream;
}

bool StreamOfObject(rv::IRvXObject* object, std::string* bytes, std::wstring* error) {
    const HRESULT hr = StoredFormOf(object, bytes);
    if (FAILED(hr)) *error = L"the module could not store the object (" + HrText(hr) + L")";
    return SUCCEEDED(hr);
}

}  // namespace rvhost
