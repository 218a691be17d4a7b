// A printer's device context, opened for a resolution and a paper size, and
// the geometry of its page: what a report engine asks of the printer before
// it lays out a page.
#pragma once

#include <windows.h>
#include <winspool.h>

#include "common/holders.h"

#include <string>

namespace rvhost {

using UniquePrinter = rv::UniqueHandle<HANDLE, &ClosePrinter>;

enum class Paper { A4, Letter };

struct PrintSettings {
    std::wstring printer;  // empty: kDefaultPrinterName
    int dpi = 300;
    Paper paper = Paper::A4;
};

// The page as the device gives it, in device pixels: the whole sheet, where
// its printable part begins on it (device coordinates start there), and how
// large the printable part is, also in whole millimetres.
struct PageGeometry {
    int dpiX = 0, dpiY = 0;
    SIZE paper{};
    POINT printableOffset{};
    SIZE printable{};
    SIZE printableMm{};
};

// Whether a printer of that name is registered.
bool PrinterExists(const std::wstring& name);

// "A4" or "Letter".
const wchar_t* PaperName(Paper paper);

// A turn at what printing in a Wine prefix keeps in files that every process
// shares, with no lock of its own; every rvhost that prints takes it for as
// long as it uses them. Under Wine each process numbers its print jobs from 1,
// and the spooler writes job N into spool\PRINTERS\0000N.SPL, opened for that
// process alone, then at EndDoc opens it again by name, copies it to the
// output and deletes it: two documents at once collide ("Sharing violation"
// at StartDoc, "Invalid handle" at EndDoc when the other one deleted the file)
// or one could get the other's pages. And the PostScript driver opens the
// printer's PPD for itself alone while it reads it, at the first device
// settings a process asks for; registering a driver copies that file.
class PrinterTurn {
public:
    enum class Of {
        Driver,   // the driver's files: reading the PPD, registering a printer
        Spooler,  // a document, StartDoc to EndDoc or AbortDoc
    };
    PrinterTurn() = default;
    PrinterTurn(const PrinterTurn&) = delete;
    PrinterTurn& operator=(const PrinterTurn&) = delete;
    ~PrinterTurn() { Give(); }

    // Waits for the turn as long as another rvhost holds it; false with a
    // message when it cannot be had.
    bool Take(Of what, std::wstring* error);
    void Give();

private:
    rv::UniqueHandleObject m_mutex;  // held while set
};

class PrinterDevice {
public:
    // false with a message in *error: no such printer, or one that does not
    // give the resolution or the paper asked for.
    bool Open(const PrintSettings& settings, std::wstring* error);

    HDC DC() const { return m_dc.Get(); }
    const PageGeometry& Geometry() const { return m_geometry; }
    const std::wstring& Name() const { return m_name; }

private:
    std::wstring m_name;
    rv::UniqueDC m_dc;
    PageGeometry m_geometry;
};

}  // namespace rvhost
