/*
 * Walks the import table of a module already loaded in this process and reads or replaces the
 * function addresses in it. ForEachImport parses the PE headers and hands each import by name to a
 * callback; ImportedNames collects names from it, and ImportHook saves and overwrites the matching
 * slots. The hook's destructor writes the saved address back, so hooks on the same function must
 * end in the reverse order of their making.
 */
#include "support/import_hook.h"

#include <cstring>
#include <functional>

namespace rvtest {

namespace {

// Calls `visit` with the DLL, the name and the import address table slot of
// each function `module` imports by name.
void ForEachImport(HMODULE module, const std::function<void(const char*, const char*, void**)>& visit) {
    auto* const base = reinterpret_cast<BYTE*>(module);
    if (!base) return;
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE) return;
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports.VirtualAddress) return;
    for (auto* dll = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); dll->Name; ++dll) {
        // Two parallel arrays are walked in step: the loader overwrites the one at FirstThunk with
        // addresses, while the one at OriginalFirstThunk still leads to the names.
        const auto* names =
            reinterpret_cast<const IMAGE_THUNK_DATA*>(base + (dll->OriginalFirstThunk ? dll->OriginalFirstThunk
                                                                                       : dll->FirstThunk));
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            // An import by ordinal has no name entry to point to.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            visit(reinterpret_cast<const char*>(base + dll->Name), reinterpret_cast<const char*>(byName->Name),
                  reinterpret_cast<void**>(&slots->u1.Function));
        }
    }
}

void WriteSlot(void** slot, void* value) {
    DWORD old = 0;
    // The page of the slot may be read-only, so it is made writable for the write and then given
    // its old protection back. If that is refused, the slot stays as it was.
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old)) return;
    *slot = value;
    VirtualProtect(slot, sizeof *slot, old, &old);
}

}  // namespace

std::vector<std::string> ImportedNames(HMODULE module, const char* dll) {
    std::vector<std::string> names;
    ForEachImport(module, [&](const char* from, const char* name, void**) {
        if (lstrcmpiA(from, dll) == 0) names.emplace_back(name);
    });
    return names;
}

ImportHook::ImportHook(HMODULE module, const char* function, void* replacement) {
    ForEachImport(module, [&](const char*, const char* name, void** slot) {
        if (std::strcmp(name, function) != 0) return;
        // Read before WriteSlot, or the replacement itself would be saved as the original.
        m_original = *slot;
        m_slots.push_back(slot);
        WriteSlot(slot, replacement);
    });
}

ImportHook::~ImportHook() {
    for (void** slot : m_slots) WriteSlot(slot, m_original);
}

}  // namespace rvtest
