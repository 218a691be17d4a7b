// render, save, load and inspect: report objects made from files, stored in a
// project, loaded from it and drawn into a page.
#include <ole2.h>

#include <cstdio>
#include <string>

#include "common/text_conversions.h"
#include "object/param_fields.h"
#include "object/param_list.h"
#include "object/record_fields.h"

#include "rvhost/commands.h"
#include "rvhost/embed_refusal.h"
#include "rvhost/error_texts.h"
#include "rvhost/file_content_record.h"
#include "rvhost/file_paths.h"
#include "rvhost/host_session.h"
#include "rvhost/object_streams.h"
#include "rvhost/page_bitmap.h"
#include "rvhost/page_layout.h"
#include "rvhost/page_metafile.h"
#include "rvhost/progress.h"
#include "rvhost/project_file.h"
#include "rvhost/stored_dump.h"

namespace rvhost {

using Microsoft::WRL::ComPtr;

namespace {

// The stored record says that the object holds content, and its block follows.
bool HoldsContent(const std::string& stream) {
    const std::size_t terminator = stream.find(rv::kTextTerminatorByte);
    return rv::GetString(rv::DecodeStoredText(stream), rv::RvParam::ContentProvided + 1) == L"1" &&
           terminator != std::string::npos && terminator + 1 < stream.size();
}

// The message for a file of which no object was made.
std::wstring CannotEmbed(const std::wstring& file, const std::wstring& path) {
    return L"cannot embed " + file + L": " + EmbedRefusal(path);
}

// A new object given `file` as content, the way a host does: a stored record
// of content type file naming it. Null with a message when the file cannot be
// named in a record or is missing. *path receives the file's full path.
ComPtr<rv::IRvXObject> ObjectGivenFile(HostSession& session, const std::wstring& file, bool fitToFrame,
                                       std::wstring* path, std::wstring* error) {
    if (!StorableFileName(file, error)) return nullptr;
    *path = FullPathOf(file);
    const DWORD attributes = GetFileAttributesW(path->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        *error = L"no such file: " + file;
        return nullptr;
    }
    return ObjectFromStream(session, FileContentRecord(*path, fitToFrame), error);
}

// Whether the object holds an OLE object it can draw, asked as a host asks
// after printing: a Show on paper that drew the object leaves its print state
// finished. The frame lies outside the page, so nothing shows, and nothing is
// saved to find out.
bool ShowsContent(rv::IRvXObject* object, HDC dc) {
    const RECT outside{-64, -64, -32, -32};
    object->ResetPrintState();
    const bool drawn = object->Show(dc, &outside, 0, nullptr, 0, rv::kDestinationPrintedContent, false) == S_OK && object->PrintFinished() == S_OK;
    object->ResetPrintState();
    return drawn;
}

// A new object whose content is `file`, stored by the object in *stream.
// false with a message when the file is missing or cannot be embedded.
bool StoredObjectOfFile(HostSession& session, const std::wstring& file, std::string* stream, std::wstring* error) {
    std::wstring path;
    auto object = ObjectGivenFile(session, file, true, &path, error);
    if (!object || !StreamOfObject(object.Get(), stream, error)) return false;
    if (!HoldsContent(*stream)) {
        *error = CannotEmbed(file, path);
        return false;
    }
    return true;
}

// The message for an object whose record holds content that the module
// made no object of, because its check refuses the stored class (killed, or
// no OLE object class); empty when there is none. An object that draws (its
// file was found and made anew) is not named. The stream is read again, and
// freed before the answer.
std::wstring RefusedStoredObject(const ProjectFile& project, std::size_t index, rv::IRvXObject* object, HDC dc) {
    std::string stream;
    std::wstring error;
    if (!project.ReadStream(index, &stream, &error)) return error;
    if (!HoldsContent(stream)) return {};
    const std::wstring refusal = StoredObjectRefusal(stream);
    if (refusal.empty() || ShowsContent(object, dc)) return {};
    return L"cannot load object " + std::to_wstring(index + 1) + L" (" + project.Name(index) + L"): " + refusal;
}

// Draws object `index` of `count` into its frame, side by side on the page.
bool DrawObject(rv::IRvXObject* object, std::size_t index, std::size_t count, PageBitmap& page, int destination,
                std::wstring* error) {
    RECT frame{};
    if (!ObjectFrame(page.Width(), page.Height(), index, count, &frame, error)) return false;
    const HRESULT hr = object->Show(page.DC(), &frame, 0, nullptr, 0, destination, false);
    if (FAILED(hr)) {
        *error = L"the module could not draw object " + std::to_wstring(index + 1) + L" (" + HrText(hr) + L")";
        return false;
    }
    return true;
}

int WritePage(const PageBitmap& page, const std::wstring& out) {
    std::wstring error;
    if (!page.WritePage(out, &error)) return FailWith(error);
    std::printf("wrote %s (%d x %d)\n", rv::ToUtf8(out).c_str(), page.Width(), page.Height());
    return kExitDone;
}

}  // namespace

int RunRender(const CommandLine& line) {
    HostSession session;
    std::wstring error;
    if (!session.Start(&error)) return FailWith(error);
    std::wstring path;
    auto object = ObjectGivenFile(session, line.operands[0], !line.stretch, &path, &error);
    if (!object) return FailWith(error);
    // Without a PNG the page is only asked whether the object draws.
    const bool png = !line.out.empty();
    PageBitmap page(png ? line.width : 1, png ? line.height : 1);
    if (!page.Valid()) return FailWith(L"cannot make a page of " + std::to_wstring(line.width) + L" x " +
                                   std::to_wstring(line.height) + L" pixels");
    if (!ShowsContent(object.Get(), page.DC())) return FailWith(CannotEmbed(line.operands[0], path));
    if (!line.emf.empty()) {
        PageGeometry printed;
        RECT frame{};
        if (!WritePageMetafile(object.Get(), PrintSettings{line.printer, line.dpi, line.paper}, line.destination,
                               line.emf, &printed, &frame, &error))
            return FailWith(error);
        std::printf("wrote %s: the printed page at %d dpi, printable %ld x %ld, frame %ld,%ld to %ld,%ld\n",
                    rv::ToUtf8(line.emf).c_str(), printed.dpiX, printed.printable.cx, printed.printable.cy,
                    frame.left, frame.top, frame.right, frame.bottom);
    }
    if (!png) return kExitDone;
    if (!DrawObject(object.Get(), 0, 1, page, line.destination, &error)) return FailWith(error);
    return WritePage(page, line.out);
}

int RunSave(const CommandLine& line) {
    HostSession session;
    std::wstring error;
    if (!session.Start(&error)) return FailWith(error);
    // Each object's stream goes into the project as soon as it is made.
    ProjectWriter project;
    if (!project.Start(line.project, line.operands.size(), &error)) return FailWith(error);
    Progress progress("saving", line.operands.size(), line.quiet);
    for (std::size_t i = 0; i < line.operands.size(); ++i) {
        progress.Item(i);
        std::string stream;
        if (!StoredObjectOfFile(session, line.operands[i], &stream, &error) ||
            !project.Add(line.operands[i], stream, &error))
            return FailAfter(progress, error);
    }
    progress.End();
    if (!project.Finish(&error)) return FailWith(error);
    std::printf("saved %zu object%s in %s\n", line.operands.size(), line.operands.size() == 1 ? "" : "s",
                rv::ToUtf8(line.project).c_str());
    return kExitDone;
}

int RunLoad(const CommandLine& line) {
    ProjectFile project;
    std::wstring error;
    if (!project.Open(line.operands[0], &error)) return FailWith(error);
    // The check design makes, which holds every stream at once: a project
    // too big for it is refused before any object is made.
    if (!project.StreamsFitInMemory(&error)) return FailWith(error);
    HostSession session;
    if (!session.Start(&error)) return FailWith(error);
    PageBitmap page(line.width, line.height);
    if (!page.Valid()) return FailWith(L"cannot make a page of that size");
    // One object at a time: each is made from its stream, checked, drawn
    // and let go before the next, so that memory stays the same whatever
    // the number of objects.
    const std::size_t count = project.Count();
    Progress progress("loading", count, line.quiet);
    for (std::size_t i = 0; i < count; ++i) {
        progress.Item(i);
        auto object = ObjectFromProject(session, project, i, &error);
        if (!object) return FailAfter(progress, error);
        if (const std::wstring refused = RefusedStoredObject(project, i, object.Get(), page.DC()); !refused.empty())
            return FailAfter(progress, refused);
        if (!DrawObject(object.Get(), i, count, page, line.destination, &error)) return FailAfter(progress, error);
    }
    progress.End();
    project.Close();
    return WritePage(page, line.out);
}

int RunInspect(const CommandLine& line) {
    ProjectFile project;
    std::wstring error;
    if (!project.Open(line.operands[0], &error)) return FailWith(error);
    if (FAILED(OleInitialize(nullptr))) return FailWith(L"OLE does not start");
    std::printf("project %s: %zu object%s\n", rv::ToUtf8(line.operands[0]).c_str(), project.Count(),
                project.Count() == 1 ? "" : "s");
    // One object's stream in memory at a time.
    bool read = true;
    for (std::size_t i = 0; read && i < project.Count(); ++i) {
        std::string stream;
        read = project.ReadStream(i, &stream, &error);
        if (!read) break;
        std::printf("object %zu, made from %s\n", i + 1, rv::ToUtf8(project.Name(i)).c_str());
        PrintStoredObject(stream);
    }
    OleUninitialize();
    if (!read) {
        std::fflush(stdout);
        return FailWith(error);
    }
    return kExitDone;
}

}  // namespace rvhost
