// design: the configuration dialog for a new object made from a file, or for
// an object of a project, as the designer opens it; OK stores the result in
// the project, Cancel leaves the project as it was.
#include <windows.h>

#include "common/holders.h"

#include <cstdio>
#include <string>
#include <vector>

#include "common/text_conversions.h"

#include "rvhost/commands.h"
#include "rvhost/file_content_record.h"
#include "rvhost/file_paths.h"
#include "rvhost/host_session.h"
#include "rvhost/object_streams.h"
#include "rvhost/project_file.h"

namespace rvhost {

namespace {

// A dialog needs a display; under Wine without one no window can be made.
bool DisplayAvailable() {
    const rv::UniqueHandle<HWND, &DestroyWindow> probe(
        CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
    return bool(probe);
}

}  // namespace

int RunDesign(const CommandLine& line) {
    std::wstring error;
    // The project as it is now: read whole before anything changes.
    std::vector<StoredObject> stored;
    const bool adding = !line.operands.empty();
    const std::wstring file = adding ? line.operands[0] : std::wstring();
    const bool projectExists = GetFileAttributesW(line.project.c_str()) != INVALID_FILE_ATTRIBUTES;
    if ((!adding || projectExists) && !ReadProjectFile(line.project, &stored, &error)) return FailWith(error);
    std::size_t index = stored.size();
    if (!adding && !FindStoredObject(stored.size(), line.index ? line.index : 1, &index, &error)) return FailWith(error);
    if (adding && !StorableFileName(file, &error)) return FailWith(error);
    if (adding && GetFileAttributesW(FullPathOf(file).c_str()) == INVALID_FILE_ATTRIBUTES)
        return FailWith(L"no such file: " + file);

    if (!DisplayAvailable())
        return FailWith(L"the configuration dialog needs a display, and there is none"
                        L" (under Xvfb, set DISPLAY to its screen)");

    HostSession session;
    if (!session.Start(&error)) return FailWith(error);
    const std::string record = adding ? FileContentRecord(FullPathOf(file), true) : stored[index].stream;
    auto object = ObjectFromStream(session, record, &error);
    if (!object) return FailWith(error);

    // The designer runs FirstCreation for an object it has just made, Edit
    // for one it has; both open the dialog, here without an owner window.
    const HRESULT hr = adding ? object->FirstCreation(nullptr) : object->Edit(nullptr, POINT{0, 0});
    if (hr != S_OK) {
        std::printf("cancelled: %s is unchanged\n", rv::ToUtf8(line.project).c_str());
        return kExitCancelled;
    }

    StoredObject entry;
    entry.name = adding ? file : stored[index].name;
    if (!StreamOfObject(object.Get(), &entry.stream, &error)) return FailWith(error);
    if (adding)
        stored.push_back(std::move(entry));
    else
        stored[index] = std::move(entry);
    if (!WriteProjectFile(line.project, stored, &error)) return FailWith(error);
    std::printf("saved object %zu of %zu in %s\n", index + 1, stored.size(),
                rv::ToUtf8(line.project).c_str());
    return kExitDone;
}

}  // namespace rvhost
