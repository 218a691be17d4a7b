#include "rvhost/page_metafile.h"

#include <windows.h>

#include "rvhost/error_texts.h"
#include "rvhost/output_files.h"
#include "rvhost/print_layout.h"

namespace rvhost {

namespace {
using UniqueEnhMetaFile = rv::UniqueHandle<HENHMETAFILE, &DeleteEnhMetaFile>;
constexpr int kHimetricPerMm = 100;
// Two strings, each ended by a null; the literal's own terminator supplies the extra null that
// closes the pair.
constexpr wchar_t kDescription[] = L"rvhost\0printed page\0";
}  // namespace

bool WritePageMetafile(rv::IRvXObject* object, const PrintSettings& settings, int destination, const std::wstring& path,
                       PageGeometry* geometry, RECT* frame, std::wstring* error) {
    PrinterDevice printer;
    if (!printer.Open(settings, error)) return false;
    const PageGeometry& page = *geometry = printer.Geometry();
    if (!PrintedFrame(page, 1, 0, frame, error)) return false;
    // The printable part in HIMETRIC. The header keeps whole millimetres, so
    // the frame is given in them too, and playback maps device units onto
    // the printer's pixels exactly.
    const RECT bounds{0, 0, page.printableMm.cx * kHimetricPerMm, page.printableMm.cy * kHimetricPerMm};
    // Recorded in memory and written as any other output: the file GDI
    // would make itself is opened by its name, through whatever is there.
    const HDC recording = CreateEnhMetaFileW(printer.DC(), nullptr, &bounds, kDescription);
    if (!recording) {
        *error = L"cannot record the page for " + path + L": " + SystemMessage(GetLastError());
        return false;
    }
    const HRESULT shown = object->Show(recording, frame, 0, nullptr, 0, destination, false);
    const UniqueEnhMetaFile recorded(CloseEnhMetaFile(recording));
    if (FAILED(shown)) {
        *error = L"the module could not draw the object (" + HrText(shown) + L")";
        return false;
    }
    const UINT size = recorded ? GetEnhMetaFileBits(recorded.Get(), 0, nullptr) : 0;
    std::string bytes(size, '\0');
    if (!size || GetEnhMetaFileBits(recorded.Get(), size, reinterpret_cast<BYTE*>(bytes.data())) != size) {
        *error = L"cannot record the page for " + path + L": " + SystemMessage(GetLastError());
        return false;
    }
    return WriteFileReplacing(path, bytes, error);
}

}  // namespace rvhost
