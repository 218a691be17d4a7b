// The PostScript printer rvhost prints on, registered in the running Wine
// prefix (or Windows installation): the system's own PostScript driver with
// the generic PPD that the print spooler carries, on the port "FILE:", so
// that every document goes to the file its DOCINFO names.
#pragma once

#include <string>

namespace rvhost {

// The printer's name when none is given.
inline constexpr wchar_t kDefaultPrinterName[] = L"Ravelin PostScript";

// Registers the printer `name`, unless a printer of that name is there.
// true with what was done in *done ("registered ..." or "... is already
// registered"); false with a message in *error.
bool SetUpPrinter(const std::wstring& name, std::wstring* done, std::wstring* error);

}  // namespace rvhost
