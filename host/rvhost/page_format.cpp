/*
 * Maps a path's extension to a picture format through a small table, and a format back to its name
 * for messages.
 */
#include "rvhost/page_format.h"

#include <windows.h>

namespace rvhost {

std::optional<PageFormat> PageFormatOf(const std::wstring& path) {
    const std::size_t dot = path.find_last_of(L'.');
    // A separator after the last dot means the dot belongs to a folder: "out.png\page" has no
    // extension.
    if (dot == std::wstring::npos || path.find_first_of(L"\\/", dot) != std::wstring::npos) return std::nullopt;
    // The dot is kept, as in the table's entries.
    const std::wstring extension = path.substr(dot);
    static const struct {
        const wchar_t* extension;
        PageFormat format;
    } kExtensions[] = {
        {L".png", PageFormat::Png},   {L".bmp", PageFormat::Bmp},  {L".jpg", PageFormat::Jpeg},
        {L".jpeg", PageFormat::Jpeg}, {L".tif", PageFormat::Tiff}, {L".tiff", PageFormat::Tiff},
    };
    for (const auto& entry : kExtensions)
        if (lstrcmpiW(extension.c_str(), entry.extension) == 0) return entry.format;
    return std::nullopt;
}

const wchar_t* PageFormatName(PageFormat format) {
    switch (format) {
        case PageFormat::Png: return L"PNG";
        case PageFormat::Bmp: return L"BMP";
        case PageFormat::Jpeg: return L"JPEG";
        case PageFormat::Tiff: return L"TIFF";
    }
    // Reached only by a value outside the enumeration.
    return L"?";
}

}  // namespace rvhost
