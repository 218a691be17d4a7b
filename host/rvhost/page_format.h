// The picture formats a page is written in, told by the extension of its file.
#pragma once

#include <optional>
#include <string>

namespace rvhost {

enum class PageFormat { Png, Bmp, Jpeg, Tiff };

// The format of a page file by its extension (.png, .bmp, .jpg or .jpeg, .tif
// or .tiff, in any case); nullopt for any other name.
std::optional<PageFormat> PageFormatOf(const std::wstring& path);

// "PNG", "BMP", "JPEG", "TIFF".
const wchar_t* PageFormatName(PageFormat format);

// What a page file may end in, for messages.
inline constexpr wchar_t kPageExtensions[] = L".png, .bmp, .jpg, .jpeg, .tif or .tiff";

}  // namespace rvhost
