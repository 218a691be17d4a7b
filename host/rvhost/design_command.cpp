// design: the configuration dialog for a new object made from a file, or for
// an object of a project, as the designer opens it; OK stores the result in
// the project, Cancel leaves the project as it was.
#include <windows.h>

#include <common/holders.h>

#include <cstdio>
#include <string>
#include <vector>

#include <common/text_conversions.h>

#include "rvhost/commands.h"
#include "rvhost/object_streams.h"
#include "rvhost/project_file.h"

namespace rvhost {

namespace {

constexpr long long kLargestIndex = 10000;

struct DesignRequest {
    std::wstring file;     // a new object made from this file, or empty
    std::wstring project;  // --project
    long long index = 0;   // --index, 1-based; 0 when not given
};

bool ParseDesign(int argc, wchar_t** argv, DesignRequest* request, std::wstring* error) {
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == L"--project" || arg == L"--index") {
            if (!hasValue) {
                *error = L"option " + arg + L" needs a value";
                return false;
            }
            const std::wstring value = argv[++i];
            if (arg == L"--project") {
                request->project = value;
            } else if (!ParseNumber(value, 1, kLargestIndex, &request->index)) {
                *error = L"--index wants a number from 1 to 10000, not \"" + value + L"\"";
                return false;
            }
        } else if (arg.size() > 1 && arg[0] == L'-' && arg[1] == L'-') {
            *error = L"unknown option " + arg;
            return false;
        } else if (!request->file.empty()) {
            *error = L"design wants at most one FILE";
            return false;
        } else {
            request->file = arg;
        }
    }
    if (request->project.empty()) {
        *error = request->file.empty() ? L"design wants FILE or --project PROJECT"
                                       : L"design FILE wants --project PROJECT: the object is added to it";
        return false;
    }
    if (!request->file.empty() && request->index) {
        *error = L"design FILE takes no --index: the new object is added at the end";
        return false;
    }
    return true;
}

// A dialog needs a display; under Wine without one no window can be made.
bool DisplayAvailable() {
    const rv::UniqueHandle<HWND, &DestroyWindow> probe(
        CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
    return bool(probe);
}

}  // namespace

int RunDesign(int argc, wchar_t** argv) {
    DesignRequest request;
    std::wstring error;
    if (!ParseDesign(argc, argv, &request, &error)) {
        std::fprintf(stderr, "rvhost: %s\n\n%s", rv::ToUtf8(error).c_str(), kUsage);
        return kExitUsage;
    }

    // The project as it is now: read whole before anything changes.
    std::vector<StoredObject> stored;
    const bool adding = !request.file.empty();
    const bool projectExists = GetFileAttributesW(request.project.c_str()) != INVALID_FILE_ATTRIBUTES;
    if ((!adding || projectExists) && !ReadProjectFile(request.project, &stored, &error)) return FailWith(error);
    const std::size_t index = adding ? stored.size() : std::size_t(request.index ? request.index : 1) - 1;
    if (!adding && index >= stored.size())
        return FailWith(L"the project holds " + std::to_wstring(stored.size()) + L" object" +
                        (stored.size() == 1 ? L"" : L"s") + L", so there is no object " +
                        std::to_wstring(index + 1));
    if (adding && !StorableFileName(request.file, &error)) return FailWith(error);
    if (adding && GetFileAttributesW(FullPathOf(request.file).c_str()) == INVALID_FILE_ATTRIBUTES)
        return FailWith(L"no such file: " + request.file);

    if (!DisplayAvailable())
        return FailWith(L"the configuration dialog needs a display, and there is none"
                        L" (under Xvfb, set DISPLAY to its screen)");

    HostSession session;
    if (!session.Start(&error)) return FailWith(error);
    const std::string record = adding ? FileContentRecord(FullPathOf(request.file), true) : stored[index].stream;
    auto object = ObjectFromStream(session, record, &error);
    if (!object) return FailWith(error);

    // The designer runs FirstCreation for an object it has just made, Edit
    // for one it has; both open the dialog, here without an owner window.
    const HRESULT hr = adding ? object->FirstCreation(nullptr) : object->Edit(nullptr, POINT{0, 0});
    if (hr != S_OK) {
        std::printf("cancelled: %s is unchanged\n", rv::ToUtf8(FullPathOf(request.project)).c_str());
        return kExitCancelled;
    }

    StoredObject entry;
    entry.name = adding ? request.file : stored[index].name;
    if (!StreamOfObject(object.Get(), &entry.stream, &error)) return FailWith(error);
    if (adding)
        stored.push_back(std::move(entry));
    else
        stored[index] = std::move(entry);
    if (!WriteProjectFile(request.project, stored, &error)) return FailWith(error);
    std::printf("saved object %zu of %zu in %s\n", index + 1, stored.size(),
                rv::ToUtf8(FullPathOf(request.project)).c_str());
    return kExitDone;
}

}  // namespace rvhost
