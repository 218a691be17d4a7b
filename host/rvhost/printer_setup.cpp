#include "rvhost/printer_setup.h"

#include <windows.h>
#include <winspool.h>

#include <string>

#include "rvhost/error_texts.h"
#include "rvhost/output_files.h"
#include "rvhost/printer_device.h"

namespace rvhost {

namespace {

// The spooler's DLL carries the generic PPD as resource PPDFILE #1.
constexpr wchar_t kSpoolerDll[] = L"winspool.drv";
constexpr wchar_t kPpdResourceType[] = L"PPDFILE";
constexpr int kGenericPpdResource = 1;
constexpr wchar_t kPpdFile[] = L"ravelin_generic.ppd";
// The system's PostScript driver is both driver and configuration DLL.
constexpr wchar_t kPostScriptDriverDll[] = L"wineps.drv";
// Links the two registrations: AddDriver registers this name and AddPrinterNamed refers to it, so
// both have to use the same text.
constexpr wchar_t kDriverName[] = L"Ravelin Generic PostScript";
constexpr DWORD kDriverVersion = 3;
constexpr wchar_t kPort[] = L"FILE:";
// With the print processor "wineps" EndDoc fails without a word; winprint
// passes the driver's PostScript through as it is.
constexpr wchar_t kPrintProcessor[] = L"winprint";
constexpr wchar_t kDatatype[] = L"RAW";

// The generic PPD's bytes; false with a message.
bool GenericPpd(std::string* bytes, std::wstring* error) {
    // GetModuleHandleW takes no reference, so there is nothing to free. It gives null when the DLL
    // is not loaded in the process, and each later step passes a null on to the single check of
    // data.
    const HMODULE spooler = GetModuleHandleW(kSpoolerDll);
    const HRSRC found = spooler ? FindResourceW(spooler, MAKEINTRESOURCEW(kGenericPpdResource), kPpdResourceType)
                                : nullptr;
    const HGLOBAL loaded = found ? LoadResource(spooler, found) : nullptr;
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) {
        *error = L"the print spooler (winspool.drv) carries no generic PPD file to register a PostScript printer with";
        return false;
    }
    // A resource has no terminating null, so the length comes from SizeofResource. The bytes are
    // copied, and the caller does not depend on the module's memory.
    bytes->assign(static_cast<const char*>(data), SizeofResource(spooler, found));
    return true;
}

// The folder the spooler keeps printer drivers' files in.
bool DriverFolder(std::wstring* folder, std::wstring* error) {
    wchar_t path[MAX_PATH] = {};
    DWORD needed = 0;
    // The size is given in bytes, 260 * 2 = 520, not in characters. A folder that does not fit
    // makes the call fail instead of being cut short.
    if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(path), sizeof path, &needed)) {
        *error = L"the print spooler has no folder for printer drivers: " + SystemMessage(GetLastError());
        return false;
    }
    *folder = path;
    return true;
}

bool AddDriver(const std::wstring& ppd, std::wstring* error) {
    DRIVER_INFO_3W driver{};
    driver.cVersion = kDriverVersion;
    driver.pName = const_cast<wchar_t*>(kDriverName);
    driver.pDriverPath = const_cast<wchar_t*>(kPostScriptDriverDll);
    driver.pConfigFile = const_cast<wchar_t*>(kPostScriptDriverDll);
    // The PPD serves as the driver's data file, so it must be on disk before this function is
    // called.
    driver.pDataFile = const_cast<wchar_t*>(ppd.c_str());
    // The 3 is the structure's level and must match DRIVER_INFO_3W. The flag copies driver files
    // only where they are newer than those in place.
    if (AddPrinterDriverExW(nullptr, 3, reinterpret_cast<BYTE*>(&driver), APD_COPY_NEW_FILES)) return true;
    *error = std::wstring(L"cannot register the PostScript driver: ") + SystemMessage(GetLastError());
    return false;
}

bool AddPrinterNamed(const std::wstring& name, std::wstring* error) {
    PRINTER_INFO_2W printer{};
    printer.pPrinterName = const_cast<wchar_t*>(name.c_str());
    printer.pPortName = const_cast<wchar_t*>(kPort);
    printer.pDriverName = const_cast<wchar_t*>(kDriverName);
    printer.pPrintProcessor = const_cast<wchar_t*>(kPrintProcessor);
    printer.pDatatype = const_cast<wchar_t*>(kDatatype);
    printer.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    const UniquePrinter added(AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&printer)));
    // A printer of that name registered since SetUpPrinter looked for it counts as success.
    if (added || GetLastError() == ERROR_PRINTER_ALREADY_EXISTS) return true;
    *error = L"cannot register the printer \"" + name + L"\": " + SystemMessage(GetLastError());
    return false;
}

}  // namespace

bool SetUpPrinter(const std::wstring& name, std::wstring* done, std::wstring* error) {
    if (name.empty()) {
        *error = L"a printer needs a name";
        return false;
    }
    // Asked and registered in one turn: of rvhosts setting up at once one
    // registers, and none writes the PPD while a driver reads it.
    PrinterTurn turn;
    if (!turn.Take(PrinterTurn::Of::Driver, error)) return false;
    if (PrinterExists(name)) {
        *done = L"the printer \"" + name + L"\" is already registered";
        return true;
    }
    std::string ppd;
    std::wstring folder;
    if (!GenericPpd(&ppd, error) || !DriverFolder(&folder, error)) return false;
    const std::wstring ppdPath = folder + L"\\" + kPpdFile;
    if (!WriteFileReplacing(ppdPath, ppd, error) || !AddDriver(ppdPath, error) || !AddPrinterNamed(name, error))
        return false;
    *done = L"registered the PostScript printer \"" + name + L"\" (port " + kPort + L")";
    return true;
}

}  // namespace rvhost
