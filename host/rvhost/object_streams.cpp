/*
 * Moves report objects to and from byte strings through memory streams. Loading makes a fresh
 * object from the session, wraps the bytes in a stream and lets the object read it; storing lets
 * the object write into an empty stream, then copies that out. Every failure that reaches a caller
 * with an error argument leaves a message there.
 */
#include "rvhost/object_streams.h"

#include "rvhost/error_texts.h"
#include "rvhost/progress.h"

namespace rvhost {

using Microsoft::WRL::ComPtr;

ComPtr<IStream> MemoryStream(const std::string& bytes) {
    ComPtr<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) return nullptr;
    ULONG written = 0;
    if (!bytes.empty() && (FAILED(stream->Write(bytes.data(), ULONG(bytes.size()), &written)) ||
                           written != bytes.size()))
        return nullptr;
    // The write left the position at the end, where a reader would find nothing.
    stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
    return stream;
}

ComPtr<rv::IRvXObject> ObjectFromStream(HostSession& session, const std::string& bytes, std::wstring* error) {
    auto object = session.NewObject(error);
    if (!object) return nullptr;
    auto stream = MemoryStream(bytes);
    if (!stream) {
        *error = L"out of memory";
        return nullptr;
    }
    const HRESULT hr = object->SetParameters(stream.Get());
    if (FAILED(hr)) {
        *error = L"the module could not read the stored object (" + HrText(hr) + L")";
        return nullptr;
    }
    return object;
}

bool ObjectsFromProject(HostSession& session, const std::vector<StoredObject>& stored, bool quiet,
                        std::vector<ComPtr<rv::IRvXObject>>* objects, std::wstring* error) {
    // After a failure the list still holds the objects loaded before it, in stored order.
    objects->clear();
    Progress progress("loading", stored.size(), quiet);
    for (const auto& entry : stored) {
        // The size of the list is the number of objects already finished, so the first call passes
        // 0.
        progress.Item(objects->size());
        auto object = session.NewObject(error);
        if (!object) return false;
        auto stream = MemoryStream(entry.stream);
        if (!stream) {
            *error = L"out of memory";
            return false;
        }
        const HRESULT hr = object->SetParameters(stream.Get());
        if (FAILED(hr)) {
            *error = L"the module could not load " + entry.name + L" (" + HrText(hr) + L")";
            return false;
        }
        objects->push_back(std::move(object));
    }
    return true;
}

bool StreamOfObject(rv::IRvXObject* object, std::string* bytes, std::wstring* error) {
    auto stream = MemoryStream({});
    HRESULT hr = stream ? object->GetParameters(stream.Get()) : E_OUTOFMEMORY;
    STATSTG stat{};
    if (SUCCEEDED(hr)) hr = stream->Stat(&stat, STATFLAG_NONAME);
    // A size of 4 GB or more does not fit the ULONG count that Read takes.
    if (SUCCEEDED(hr) && stat.cbSize.HighPart) hr = E_OUTOFMEMORY;
    if (SUCCEEDED(hr)) {
        bytes->assign(stat.cbSize.LowPart, '\0');
        // GetParameters wrote through this same stream, so it has to be rewound before the copy.
        stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
        ULONG read = 0;
        // The condition also assigns hr. A short read can come with a success code, which is why
        // E_FAIL is put in its place below.
        if (!bytes->empty() && (FAILED(hr = stream->Read(bytes->data(), ULONG(bytes->size()), &read)) ||
                                read != bytes->size()))
            hr = FAILED(hr) ? hr : E_FAIL;
    }
    if (FAILED(hr)) *error = L"the module could not store the object (" + HrText(hr) + L")";
    return SUCCEEDED(hr);
}

}  // namespace rvhost
