// The calls a loaded module makes through its import table, redirected to a
// function of the test's: what a module calls can then be counted without
// any hook of its own.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace rvtest {

// The names of the functions `module` imports by name from the DLL named
// `dll` (letter case aside).
std::vector<std::string> ImportedNames(HMODULE module, const char* dll);

// For the holder's lifetime every slot of `module`'s import address table
// that imports `function` by name points at `replacement`; the slots get
// their addresses back at the end.
class ImportHook {
public:
    ImportHook(HMODULE module, const char* function, void* replacement);
    ImportHook(const ImportHook&) = delete;
    ImportHook& operator=(const ImportHook&) = delete;
    ~ImportHook();

    // What the slots held: the function the module calls without the hook;
    // null when the module does not import it.
    void* Original() const { return m_original; }

private:
    std::vector<void**> m_slots;
    void* m_original = nullptr;
};

}  // namespace rvtest
