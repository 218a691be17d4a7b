/*
 * Records one object's drawing in an enhanced metafile that takes the printer as its reference
 * device. The folder, printer and frame are settled before the recording is created, so a failure
 * in those steps leaves no file behind. Afterwards the recording is closed, its handle released,
 * and the temporary file is either renamed to the target or deleted.
 */
#include "rvhost/page_metafile.h"

#include <windows.h>

#include "rvhost/error_texts.h"
#include "rvhost/file_paths.h"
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
    if (!FolderExistsFor(path, error)) return false;
    PrinterDevice printer;
    if (!printer.Open(settings, error)) return false;
    const PageGeometry& page = *geometry = printer.Geometry();
    if (!PrintedFrame(page, 1, 0, frame, error)) return false;
    // The printable part in HIMETRIC. The header keeps whole millimetres, so
    // the frame is given in them too, and playback maps device units onto
    // the printer's pixels exactly.
    const RECT bounds{0, 0, page.printableMm.cx * kHimetricPerMm, page.printableMm.cy * kHimetricPerMm};
    const std::wstring temporary = TemporaryPathFor(path);
    const HDC recording = CreateEnhMetaFileW(printer.DC(), temporary.c_str(), &bounds, kDescription);
    if (!recording) {
        *error = L"cannot write " + path + L": " + SystemMessage(GetLastError());
        return false;
    }
    const HRESULT shown = object->Show(recording, frame, 0, nullptr, 0, destination, false);
    // The recording is closed even when Show failed, because closing it is what yields a handle
    // that can be freed.
    UniqueEnhMetaFile recorded(CloseEnhMetaFile(recording));
    const bool kept = recorded && SUCCEEDED(shown);
    // The handle goes before the rename or the delete, as a metafile on disk stays in use while
    // its handle lives.
    recorded.Reset();
    if (kept && MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    *error = FAILED(shown) ? L"the module could not draw the object (" + HrText(shown) + L")"
                           : L"cannot write " + path + L": " + SystemMessage(GetLastError());
    DeleteFileW(temporary.c_str());
    return false;
}

}  // namespace rvhost
