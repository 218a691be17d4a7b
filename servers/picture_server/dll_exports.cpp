// The server's four exports and its class factory.
#include <ole2.h>

#include "common/com_boundary.h"
#include "picture_server/module_count.h"
#include "picture_server/picture_object.h"
#include "picture_server/picture_server_ids.h"
#include "picture_server/registration.h"

// The linker defines this symbol at the module's load address, so its address serves as the
// HMODULE of this very DLL. Passing null to GetModuleFileNameW instead would give the host
// program's path.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace picture_server {
namespace {

// One factory for the life of the module; its references count like those
// of the objects, so the module stays while anyone holds it.
class PictureFactory final : public rv::ComObject<PictureFactory, rv::OwnedByScope<ModuleCount>, IClassFactory> {
public:
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        return PictureObject::Create(outer, iid, out);
    }
    STDMETHODIMP LockServer(BOOL lock) override {
        if (lock)
            ModuleCount::ReferenceTaken();
        else
            ModuleCount::ReferenceGone();
        return S_OK;
    }
};

PictureFactory g_factory;

}  // namespace
}  // namespace picture_server

using namespace picture_server;

extern "C" HRESULT STDAPICALLTYPE PictureDllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (clsid != kClsidPicture) return CLASS_E_CLASSNOTAVAILABLE;
    // On success the caller owns one reference, which keeps the module loaded until it is
    // released.
    return g_factory.QueryInterface(iid, out);
}

extern "C" HRESULT STDAPICALLTYPE PictureDllCanUnloadNow() { return ModuleCount::Idle() ? S_OK : S_FALSE; }

extern "C" HRESULT STDAPICALLTYPE PictureDllRegisterServer() {
    wchar_t path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(reinterpret_cast<HMODULE>(&__ImageBase), path, ARRAYSIZE(path));
    // A truncated path is reported as a length equal to the buffer's size, hence the test for >=
    // as well as for zero.
    if (length == 0 || length >= ARRAYSIZE(path)) return HRESULT_FROM_WIN32(GetLastError());
    return rv::CatchReturn([&] { return RegisterServer(path); });
}

extern "C" HRESULT STDAPICALLTYPE PictureDllUnregisterServer() {
    return rv::CatchReturn([] { return UnregisterServer(); });
}
