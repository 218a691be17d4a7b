/*
 * Opens a device context on a named printer at a chosen resolution and paper size, and reads back
 * the page the device really gives. The driver is asked for its default settings, these are
 * changed and merged by the driver again, and the context is created from the result. Since a
 * driver may settle on other values without failing, the resolution and the sheet are then
 * measured and compared with the request. Open makes its printer calls under a PrinterTurn, a
 * named mutex that keeps the rvhost processes of one session apart.
 */
#include "rvhost/printer_device.h"

#include <winspool.h>

#include <vector>

#include "rvhost/error_texts.h"
#include "rvhost/printer_setup.h"

namespace rvhost {

namespace {

// The paper's size in tenths of a millimetre, as DEVMODE gives it.
struct PaperForm {
    Paper paper;
    short devmodeCode;
    int widthTenthMm, heightTenthMm;
};
// A4 comes first because FormOf falls back to the first entry.
constexpr PaperForm kPaperForms[] = {
    {Paper::A4, DMPAPER_A4, 2100, 2970},
    {Paper::Letter, DMPAPER_LETTER, 2159, 2794},
};

// The named mutexes of the turns, one per session: the 32- and the 64-bit
// rvhost share them, as they share the prefix's spooler.
constexpr wchar_t kDriverTurnName[] = L"Local\\Ravelin rvhost printer driver";
constexpr wchar_t kSpoolerTurnName[] = L"Local\\Ravelin rvhost print spooler";

const PaperForm& FormOf(Paper paper) {
    for (const auto& form : kPaperForms)
        if (form.paper == paper) return form;
    return kPaperForms[0];
}

// The printer's own defaults with the resolution and the paper asked for,
// merged by its driver. Empty with a message when the driver gives none.
std::vector<BYTE> DeviceModeFor(HANDLE printer, const std::wstring& name, const PrintSettings& settings,
                                std::wstring* error) {
    auto* printerName = const_cast<wchar_t*>(name.c_str());
    // With mode 0 the call only returns how many bytes the driver's settings take, which can be
    // more than a DEVMODEW because private driver data follows it. A failure is a negative number;
    // the LONG cast below keeps the comparison signed, so that it is caught too.
    const LONG size = DocumentPropertiesW(nullptr, printer, printerName, nullptr, nullptr, 0);
    if (size < LONG(sizeof(DEVMODEW))) {
        *error = L"the printer \"" + name + L"\" gives no device settings: " + SystemMessage(GetLastError());
        return {};
    }
    std::vector<BYTE> defaults(static_cast<std::size_t>(size)), merged(static_cast<std::size_t>(size));
    auto* mode = reinterpret_cast<DEVMODEW*>(defaults.data());
    if (DocumentPropertiesW(nullptr, printer, printerName, mode, nullptr, DM_OUT_BUFFER) != IDOK) {
        *error = L"the printer \"" + name + L"\" gives no device settings: " + SystemMessage(GetLastError());
        return {};
    }
    mode->dmFields |= DM_PAPERSIZE | DM_PRINTQUALITY | DM_YRESOLUTION;
    // An explicit length, width or form name in the defaults could override dmPaperSize, so their
    // flags are cleared before the merge.
    mode->dmFields &= ~DWORD(DM_PAPERLENGTH | DM_PAPERWIDTH | DM_FORMNAME);
    mode->dmPaperSize = FormOf(settings.paper).devmodeCode;
    mode->dmPrintQuality = short(settings.dpi);
    mode->dmYResolution = short(settings.dpi);
    if (DocumentPropertiesW(nullptr, printer, printerName, reinterpret_cast<DEVMODEW*>(merged.data()), mode,
                            DM_IN_BUFFER | DM_OUT_BUFFER) != IDOK) {
        *error = L"the printer \"" + name + L"\" refuses the settings: " + SystemMessage(GetLastError());
        return {};
    }
    return merged;
}

// Whether the sheet is the paper asked for, to within a millimetre.
bool IsPaper(const PageGeometry& page, Paper paper) {
    const PaperForm& form = FormOf(paper);
    const auto within = [](int pixels, int dpi, int tenthMm) {
        // At 300 dpi an A4 sheet is about 2480 pixels wide: 2480 * 25.4 / 300 is 209.97 mm,
        // between 209 and 211. Letter's 215.9 mm fall outside, and so does a sheet turned to
        // landscape.
        const double mm = pixels * 25.4 / dpi;
        return mm > tenthMm / 10.0 - 1 && mm < tenthMm / 10.0 + 1;
    };
    return within(page.paper.cx, page.dpiX, form.widthTenthMm) && within(page.paper.cy, page.dpiY, form.heightTenthMm);
}

}  // namespace

bool PrinterExists(const std::wstring& name) {
    UniquePrinter printer;
    return OpenPrinterW(const_cast<wchar_t*>(name.c_str()), printer.Put(), nullptr) != FALSE;
}

// A turn already held is given back first, so one object holds at most one. m_mutex is set only
// once the wait has succeeded, so Give does not release a mutex that was never obtained. A mutex
// belongs to the thread that waited for it, so Take and Give must run on the same thread.
bool PrinterTurn::Take(Of what, std::wstring* error) {
    Give();
    rv::UniqueHandleObject mutex(CreateMutexW(nullptr, FALSE, what == Of::Driver ? kDriverTurnName : kSpoolerTurnName));
    if (!mutex) {
        *error = L"cannot take a turn at the printer: " + SystemMessage(GetLastError());
        return false;
    }
    // Abandoned: an rvhost ended while it had the turn; what it left is
    // written over.
    const DWORD waited = WaitForSingleObject(mutex.Get(), INFINITE);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        *error = L"cannot take a turn at the printer: " + SystemMessage(GetLastError());
        return false;
    }
    m_mutex = std::move(mutex);
    return true;
}

void PrinterTurn::Give() {
    // Released before the handle is closed: closing alone does not end the thread's ownership, and
    // others would go on waiting.
    if (m_mutex) ReleaseMutex(m_mutex.Get());
    m_mutex.Reset();
}

const wchar_t* PaperName(Paper paper) { return paper == Paper::A4 ? L"A4" : L"Letter"; }

bool PrinterDevice::Open(const PrintSettings& settings, std::wstring* error) {
    m_name = settings.printer.empty() ? kDefaultPrinterName : settings.printer;
    // The driver reads the PPD at the first settings asked for.
    PrinterTurn turn;
    if (!turn.Take(PrinterTurn::Of::Driver, error)) return false;
    // Declared after the turn, so the printer handle is closed before the turn is given back, on
    // every way out.
    UniquePrinter printer;
    if (!OpenPrinterW(const_cast<wchar_t*>(m_name.c_str()), printer.Put(), nullptr)) {
        *error = L"there is no printer \"" + m_name + L"\" (rvhost setup-printer registers " +
                 (settings.printer.empty() ? L"it" : L"one: --name " + m_name) + L")";
        return false;
    }
    const std::vector<BYTE> mode = DeviceModeFor(printer.Get(), m_name, settings, error);
    if (mode.empty()) return false;
    m_dc.Reset(CreateDCW(nullptr, m_name.c_str(), nullptr, reinterpret_cast<const DEVMODEW*>(mode.data())));
    if (!m_dc) {
        *error = L"the printer \"" + m_name + L"\" gives no device context: " + SystemMessage(GetLastError());
        return false;
    }
    const HDC dc = m_dc.Get();
    m_geometry.dpiX = GetDeviceCaps(dc, LOGPIXELSX);
    m_geometry.dpiY = GetDeviceCaps(dc, LOGPIXELSY);
    m_geometry.paper = {GetDeviceCaps(dc, PHYSICALWIDTH), GetDeviceCaps(dc, PHYSICALHEIGHT)};
    m_geometry.printableOffset = {GetDeviceCaps(dc, PHYSICALOFFSETX), GetDeviceCaps(dc, PHYSICALOFFSETY)};
    m_geometry.printable = {GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES)};
    m_geometry.printableMm = {GetDeviceCaps(dc, HORZSIZE), GetDeviceCaps(dc, VERTSIZE)};
    if (m_geometry.dpiX != settings.dpi || m_geometry.dpiY != settings.dpi) {
        *error = L"the printer \"" + m_name + L"\" does not print at " + std::to_wstring(settings.dpi) +
                 L" dpi (it gives " + std::to_wstring(m_geometry.dpiX) + L" x " + std::to_wstring(m_geometry.dpiY) +
                 L")";
        return false;
    }
    if (!IsPaper(m_geometry, settings.paper)) {
        *error = L"the printer \"" + m_name + L"\" has no " + PaperName(settings.paper) + L" paper";
        return false;
    }
    return true;
}

}  // namespace rvhost
