#include "object/link_source.h"

#include <objbase.h>
#include <oleidl.h>
#include <wrl/client.h>

#include <string_view>

#include "common/holders.h"

namespace rv {

using Microsoft::WRL::ComPtr;

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }
bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// A path that names a file on this machine: relative, rooted on the current
// drive or on a drive letter. Two leading separators reach another machine
// (or the device namespace), a question mark belongs to no file name but to
// the system's own path prefixes (through which a share is reached as well),
// and a colon elsewhere makes it no plain path.
bool IsLocalPath(std::wstring_view path) {
    if (path.empty() || path.find(L'?') != std::wstring_view::npos) return false;
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) return false;
    std::wstring_view rest = path;
    if (path.size() >= 2 && path[1] == L':' && IsDriveLetter(path[0])) rest = path.substr(2);
    return rest.find(L':') == std::wstring_view::npos;
}

DWORD KindOf(IMoniker* moniker) {
    DWORD kind = MKSYS_NONE;
    if (FAILED(moniker->IsSystemMoniker(&kind))) return MKSYS_NONE;
    return kind;
}

// The path a file moniker names; a file moniker's display name is its path,
// made without binding anything.
bool NamesLocalFile(IMoniker* moniker) {
    if (KindOf(moniker) != MKSYS_FILEMONIKER) return false;
    ComPtr<IBindCtx> context;
    if (FAILED(CreateBindCtx(0, &context))) return false;
    UniqueCoTaskMemText name;
    if (FAILED(moniker->GetDisplayName(context.Get(), nullptr, name.Put()))) return false;
    return name && IsLocalPath(name.Get());
}

// A generic composite: a file moniker of a local path first, item monikers
// after it, and nothing else.
bool IsLocalFileItem(IMoniker* composite) {
    ComPtr<IEnumMoniker> parts;
    if (FAILED(composite->Enum(TRUE, &parts)) || !parts) return false;
    bool first = true;
    for (;;) {
        ComPtr<IMoniker> part;
        ULONG fetched = 0;
        const HRESULT hr = parts->Next(1, &part, &fetched);
        if (hr != S_OK || fetched != 1 || !part) return !first && hr == S_FALSE;
        if (first ? !NamesLocalFile(part.Get()) : KindOf(part.Get()) != MKSYS_ITEMMONIKER) return false;
        first = false;
    }
}

}  // namespace

bool LinkSourceIsLocalFile(IUnknown* object) {
    if (!object) return false;
    ComPtr<IOleLink> link;
    if (FAILED(object->QueryInterface(IID_PPV_ARGS(&link))) || !link) return false;
    ComPtr<IMoniker> source;
    if (FAILED(link->GetSourceMoniker(&source)) || !source) return false;
    switch (KindOf(source.Get())) {
        case MKSYS_FILEMONIKER: return NamesLocalFile(source.Get());
        case MKSYS_GENERICCOMPOSITE: return IsLocalFileItem(source.Get());
        default: return false;
    }
}

}  // namespace rv
