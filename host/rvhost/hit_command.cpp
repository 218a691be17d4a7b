// hit: the designer's questions about a point under the mouse, asked of an
// object of a project after it has been drawn into its frame.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/text_conversions.h"

#include "rvhost/commands.h"
#include "rvhost/error_texts.h"
#include "rvhost/object_streams.h"
#include "rvhost/page_bitmap.h"
#include "rvhost/page_layout.h"
#include "rvhost/project_file.h"

namespace rvhost {

namespace {

constexpr INT_PTR kOptionCatchWidth = 3;

}  // namespace

int RunHit(const CommandLine& line) {
    std::wstring error;
    ProjectFile project;
    if (!project.Open(line.project, &error)) return FailWith(error);
    std::size_t index = 0;
    if (!FindStoredObject(project.Count(), line.index ? line.index : 1, &index, &error)) return FailWith(error);

    HostSession session;
    if (!session.Start(&error)) return FailWith(error);
    auto object = ObjectFromProject(session, project, index, &error);
    if (!object) return FailWith(error);
    project.Close();
    object->SetOption(kOptionCatchWidth, INT_PTR(line.catchWidth));

    // The hit tests ask about the frame of the latest Show: the one load
    // gives the object on a page of this size, or the one given.
    RECT frame{};
    if (line.rect)
        frame = *line.rect;
    else if (!ObjectFrame(line.width, line.height, index, project.Count(), &frame, &error))
        return FailWith(error);
    PageBitmap page(line.width, line.height);
    if (!page.Valid()) return FailWith(L"cannot make a page of " + std::to_wstring(line.width) + L" x " +
                                   std::to_wstring(line.height) + L" pixels");
    const HRESULT shown = object->Show(page.DC(), &frame, 0, nullptr, 0, rv::kDestinationContent, false);
    if (FAILED(shown)) return FailWith(L"the module could not draw the object (" + HrText(shown) + L")");

    HCURSOR cursor = nullptr;
    const HRESULT in = object->InObject(page.DC(), line.point);
    const HRESULT on = object->OnObject(page.DC(), line.point);
    const HRESULT move = object->OnMouseMove(page.DC(), line.point, &cursor);
    std::printf("object %zu, frame %ld,%ld to %ld,%ld, catch width %d, point %ld,%ld\n", index + 1, frame.left,
                frame.top, frame.right, frame.bottom, line.catchWidth, line.point.x, line.point.y);
    std::printf("InObject     %-8s %s\n", AnswerText(in), in == S_OK ? "inside the frame" : "outside the frame");
    std::printf("OnObject     %-8s %s\n", AnswerText(on), on == S_OK ? "on the frame's border" : "off the border");
    std::printf("OnMouseMove  %-8s cursor %s\n", AnswerText(move),
                cursor ? "given by the object" : "left to the host (none given)");
    return kExitDone;
}

}  // namespace rvhost
