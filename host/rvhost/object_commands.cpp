// render, save, load and inspect: report objects made from files, stored in a
// project, loaded from it and drawn into a page.
#include <ole2.h>

#include <cstdio>
#include <string>
#include <vector>

#include <common/text_conversions.h>
#include <object/param_fields.h>
#include <object/param_list.h>
#include <object/record_fields.h>

#include "rvhost/commands.h"
#include "rvhost/host_session.h"
#include "rvhost/object_streams.h"
#include "rvhost/page_bitmap.h"
#include "rvhost/progress.h"
#include "rvhost/project_file.h"
#include "rvhost/stored_dump.h"

namespace rvhost {

using Microsoft::WRL::ComPtr;

namespace {

constexpr int kPageMargin = 16;

// The stored record says that the object holds content, and its block follows.
bool HoldsContent(const std::string& stream) {
    const std::size_t terminator = stream.find(rv::kTextTerminatorByte);
    return rv::GetString(rv::DecodeStoredText(stream), rv::RvParam::ContentProvided + 1) == L"1" &&
           terminator != std::string::npos && terminator + 1 < stream.size();
}

// A new object whose content is `file`, stored by the object in *stream.
// false with a message when the file cannot be named in a record, is missing
// or cannot be embedded.
bool ObjectFromFile(HostSession& session, const std::wstring& file, bool fitToFrame, ComPtr<rv::IRvXObject>* out,
                    std::string* stream, std::wstring* error) {
    if (!StorableFileName(file, error)) return false;
    const std::wstring path = FullPathOf(file);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        *error = L"no such file: " + file;
        return false;
    }
    auto object = ObjectFromStream(session, FileContentRecord(path, fitToFrame), error);
    if (!object || !StreamOfObject(object.Get(), stream, error)) return false;
    if (!HoldsContent(*stream)) {
        *error = L"cannot embed " + file + L": no OLE server on this machine makes an object of it";
        return false;
    }
    *out = std::move(object);
    return true;
}

// Draws each object into its own frame, side by side on the page.
bool DrawObjects(const std::vector<ComPtr<rv::IRvXObject>>& objects, PageBitmap& page, int destination,
                 std::wstring* error) {
    const int margin = page.Width() > 4 * kPageMargin && page.Height() > 4 * kPageMargin ? kPageMargin : 0;
    const int count = int(objects.size());
    const int width = (page.Width() - margin * (count + 1)) / count;
    if (width < 1) {
        *error = L"the page is too narrow for " + std::to_wstring(count) + L" objects";
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const int left = margin + i * (width + margin);
        const RECT frame{left, margin, left + width, page.Height() - margin};
        const HRESULT hr = objects[std::size_t(i)]->Show(page.DC(), &frame, 0, nullptr, 0, destination, false);
        if (FAILED(hr)) {
            *error = L"the module could not draw object " + std::to_wstring(i + 1) + L" (" + HrText(hr) + L")";
            return false;
        }
    }
    return true;
}

// The message on a line of its own, also after a rewritten progress line.
int FailAfter(Progress& progress, const std::wstring& message) {
    progress.End();
    return FailWith(message);
}

int WritePage(const PageBitmap& page, const std::wstring& out) {
    std::wstring error;
    if (!page.WritePng(out, &error)) return FailWith(error);
    std::printf("wrote %s (%d x %d)\n", rv::ToUtf8(FullPathOf(out)).c_str(), page.Width(), page.Height());
    return kExitDone;
}

}  // namespace

int RunRender(const CommandLine& line) {
    HostSession session;
    std::wstring error;
    if (!session.Start(&error)) return FailWith(error);
    ComPtr<rv::IRvXObject> object;
    std::string stream;
    if (!ObjectFromFile(session, line.files[0], !line.stretch, &object, &stream, &error)) return FailWith(error);
    PageBitmap page(line.width, line.height);
    if (!page.Valid()) return FailWith(L"cannot make a page of " + std::to_wstring(line.width) + L" x " +
                                   std::to_wstring(line.height) + L" pixels");
    if (!DrawObjects({object}, page, line.destination, &error)) return FailWith(error);
    return WritePage(page, line.out);
}

int RunSave(const CommandLine& line) {
    HostSession session;
    std::wstring error;
    if (!session.Start(&error)) return FailWith(error);
    std::vector<StoredObject> stored;
    Progress progress("saving", line.files.size(), line.quiet);
    for (const auto& file : line.files) {
        progress.Item(stored.size());
        ComPtr<rv::IRvXObject> object;
        StoredObject entry;
        entry.name = file;
        if (!ObjectFromFile(session, file, true, &object, &entry.stream, &error)) return FailAfter(progress, error);
        stored.push_back(std::move(entry));
    }
    progress.End();
    if (!WriteProjectFile(line.project, stored, &error)) return FailWith(error);
    std::printf("saved %zu object%s in %s\n", stored.size(), stored.size() == 1 ? "" : "s",
                rv::ToUtf8(FullPathOf(line.project)).c_str());
    return kExitDone;
}

int RunLoad(const CommandLine& line) {
    std::vector<StoredObject> stored;
    std::wstring error;
    if (!ReadProjectFile(line.files[0], &stored, &error)) return FailWith(error);
    HostSession session;
    if (!session.Start(&error)) return FailWith(error);
    std::vector<ComPtr<rv::IRvXObject>> objects;
    Progress progress("loading", stored.size(), line.quiet);
    for (const auto& entry : stored) {
        progress.Item(objects.size());
        auto object = session.NewObject(&error);
        if (!object) return FailAfter(progress, error);
        auto stream = MemoryStream(entry.stream);
        if (!stream) return FailAfter(progress, L"out of memory");
        const HRESULT hr = object->SetParameters(stream.Get());
        if (FAILED(hr)) return FailAfter(progress, L"the module could not load " + entry.name + L" (" + HrText(hr) + L")");
        objects.push_back(std::move(object));
    }
    progress.End();
    PageBitmap page(line.width, line.height);
    if (!page.Valid()) return FailWith(L"cannot make a page of that size");
    if (!DrawObjects(objects, page, line.destination, &error)) return FailWith(error);
    return WritePage(page, line.out);
}

int RunInspect(const CommandLine& line) {
    std::vector<StoredObject> stored;
    std::wstring error;
    if (!ReadProjectFile(line.files[0], &stored, &error)) return FailWith(error);
    if (FAILED(OleInitialize(nullptr))) return FailWith(L"OLE does not start");
    std::printf("project %s: %zu object%s\n", rv::ToUtf8(FullPathOf(line.files[0])).c_str(), stored.size(),
                stored.size() == 1 ? "" : "s");
    for (std::size_t i = 0; i < stored.size(); ++i) {
        std::printf("object %zu, made from %s\n", i + 1, rv::ToUtf8(stored[i].name).c_str());
        PrintStoredObject(stored[i].stream);
    }
    OleUninitialize();
    return kExitDone;
}

}  // namespace rvhost
