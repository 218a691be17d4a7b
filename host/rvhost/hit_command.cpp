// hit: the designer's questions about a point under the mouse, asked of an
// object of a project after it has been drawn into its frame.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include <common/text_conversions.h>

#include "rvhost/commands.h"
#include "rvhost/object_streams.h"
#include "rvhost/page_bitmap.h"
#include "rvhost/project_file.h"

namespace rvhost {

namespace {

constexpr long long kLargestIndex = 10000;
constexpr long long kLargestSide = 10000;
constexpr long long kLargestCatchWidth = 10000;
constexpr INT_PTR kOptionCatchWidth = 3;
// The page rvhost load draws on, and its margin: without --rect the frame is
// the one load gives the object.
constexpr int kPageWidth = 800;
constexpr int kPageHeight = 600;
constexpr int kPageMargin = 16;
constexpr int kScreen = 1;

struct HitRequest {
    std::wstring project;
    long long index = 1;
    POINT point{};
    bool hasRect = false;
    RECT rect{};
    long long catchWidth = 0;
};

// "L,T,R,B", each a 32-bit number.
bool ParseRect(const std::wstring& text, RECT* rect) {
    long long values[4] = {};
    std::size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const std::size_t comma = text.find(L',', start);
        if ((i < 3) != (comma != std::wstring::npos)) return false;
        const std::wstring part = text.substr(start, i < 3 ? comma - start : std::wstring::npos);
        if (!ParseNumber(part, INT32_MIN, INT32_MAX, &values[i])) return false;
        start = comma + 1;
    }
    *rect = RECT{LONG(values[0]), LONG(values[1]), LONG(values[2]), LONG(values[3])};
    return true;
}

bool ParseHit(int argc, wchar_t** argv, HitRequest* request, std::wstring* error) {
    std::vector<std::wstring> numbers;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        const bool option = arg.size() > 1 && arg[0] == L'-' && arg[1] == L'-';
        if (!option) {
            numbers.push_back(arg);
            continue;
        }
        if (arg != L"--project" && arg != L"--index" && arg != L"--rect" && arg != L"--catch") {
            *error = L"unknown option " + arg;
            return false;
        }
        if (i + 1 >= argc) {
            *error = L"option " + arg + L" needs a value";
            return false;
        }
        const std::wstring value = argv[++i];
        if (arg == L"--project") {
            request->project = value;
        } else if (arg == L"--index") {
            if (!ParseNumber(value, 1, kLargestIndex, &request->index)) {
                *error = L"--index wants a number from 1 to 10000, not \"" + value + L"\"";
                return false;
            }
        } else if (arg == L"--rect") {
            if (!ParseRect(value, &request->rect)) {
                *error = L"--rect wants LEFT,TOP,RIGHT,BOTTOM in 32-bit numbers, not \"" + value + L"\"";
                return false;
            }
            request->hasRect = true;
        } else if (!ParseNumber(value, 0, kLargestCatchWidth, &request->catchWidth)) {
            *error = L"--catch wants a width from 0 to 10000, not \"" + value + L"\"";
            return false;
        }
    }
    if (request->project.empty()) {
        *error = L"hit wants --project PROJECT";
        return false;
    }
    long long x = 0, y = 0;
    if (numbers.size() != 2 || !ParseNumber(numbers[0], INT32_MIN, INT32_MAX, &x) ||
        !ParseNumber(numbers[1], INT32_MIN, INT32_MAX, &y)) {
        *error = L"hit wants the point as two 32-bit numbers X Y";
        return false;
    }
    request->point = POINT{LONG(x), LONG(y)};
    return true;
}

// The frame rvhost load draws object `index` of `count` into.
RECT LoadFrame(std::size_t index, std::size_t count) {
    const int width = (kPageWidth - kPageMargin * int(count + 1)) / int(count);
    const int left = kPageMargin + int(index) * (width + kPageMargin);
    return RECT{left, kPageMargin, left + width, kPageHeight - kPageMargin};
}

const char* Answer(HRESULT hr) {
    switch (hr) {
        case S_OK: return "S_OK";
        case S_FALSE: return "S_FALSE";
        default: return "failed";
    }
}

}  // namespace

int RunHit(int argc, wchar_t** argv) {
    HitRequest request;
    std::wstring error;
    if (!ParseHit(argc, argv, &request, &error)) {
        std::fprintf(stderr, "rvhost: %s\n\n%s", rv::ToUtf8(error).c_str(), kUsage);
        return kExitUsage;
    }
    std::vector<StoredObject> stored;
    if (!ReadProjectFile(request.project, &stored, &error)) return FailWith(error);
    const std::size_t index = std::size_t(request.index) - 1;
    if (index >= stored.size())
        return FailWith(L"the project holds " + std::to_wstring(stored.size()) + L" object" +
                        (stored.size() == 1 ? L"" : L"s") + L", so there is no object " +
                        std::to_wstring(index + 1));

    HostSession session;
    if (!session.Start(&error)) return FailWith(error);
    auto object = ObjectFromStream(session, stored[index].stream, &error);
    if (!object) return FailWith(error);
    object->SetOption(kOptionCatchWidth, INT_PTR(request.catchWidth));

    // The hit tests ask about the frame of the latest Show.
    const RECT frame = request.hasRect ? request.rect : LoadFrame(index, stored.size());
    PageBitmap page(kPageWidth, kPageHeight);
    if (!page.Valid()) return FailWith(L"cannot make a page to draw on");
    const HRESULT shown = object->Show(page.DC(), &frame, 0, nullptr, 0, kScreen, false);
    if (FAILED(shown)) return FailWith(L"the module could not draw the object (" + HrText(shown) + L")");

    HCURSOR cursor = nullptr;
    const HRESULT in = object->InObject(page.DC(), request.point);
    const HRESULT on = object->OnObject(page.DC(), request.point);
    const HRESULT move = object->OnMouseMove(page.DC(), request.point, &cursor);
    std::printf("object %zu, frame %ld,%ld to %ld,%ld, catch width %lld, point %ld,%ld\n", index + 1, frame.left,
                frame.top, frame.right, frame.bottom, request.catchWidth, request.point.x, request.point.y);
    std::printf("InObject     %-8s %s\n", Answer(in), in == S_OK ? "inside the frame" : "outside the frame");
    std::printf("OnObject     %-8s %s\n", Answer(on), on == S_OK ? "on the frame's border" : "off the border");
    std::printf("OnMouseMove  %-8s cursor %s\n", Answer(move),
                cursor ? "given by the object" : "left to the host (none given)");
    return kExitDone;
}

}  // namespace rvhost
