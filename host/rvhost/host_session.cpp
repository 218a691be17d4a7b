/*
 * Starts OLE, loads the module and the resource DLL and creates the engine; NewObject draws on all
 * of these, so Start must succeed first.
 */
#include "rvhost/host_session.h"

#include <ole2.h>

#include <cstdio>

#include "rvhost/error_texts.h"
#include "rvhost/file_paths.h"

namespace rvhost {

namespace {
constexpr wchar_t kModuleFile[] = L"nvrv20oc.rvx";
constexpr wchar_t kResourceFile[] = L"rvhostres.dll";
constexpr rv::RVJOB kJob = 1;
constexpr INT_PTR kOptionResourceModule = 7;
}  // namespace

// OLE ends last, after the engine, module and resources that were set up under it. The flag keeps
// a failed OleInitialize from being paired with OleUninitialize.
HostSession::~HostSession() {
    m_engine.Reset();
    m_module.Unload();
    m_resources.Reset();
    if (m_oleStarted) OleUninitialize();
}

bool HostSession::Start(std::wstring* error) {
    const HRESULT hr = OleInitialize(nullptr);
    if (FAILED(hr)) {
        *error = L"OLE does not start: " + HrText(hr);
        return false;
    }
    m_oleStarted = true;
    const std::wstring module = BesideProgram(kModuleFile);
    if (!m_module.Load(module.c_str())) {
        *error = L"cannot load the module " + module + L": " + SystemMessage(GetLastError());
        return false;
    }
    // Start goes on even when the resource DLL does not load; it is mapped as data, so none of its
    // code runs.
    m_resources.Reset(LoadLibraryExW(BesideProgram(kResourceFile).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    m_engine = HostEngine::Create();
    m_engine->OfferAll();
    return true;
}

Microsoft::WRL::ComPtr<rv::IRvXObject> HostSession::NewObject(std::wstring* error) {
    HRESULT hr = E_FAIL;
    auto object = m_module.NewObject(&hr);
    if (!object) {
        *error = L"the module gives no report object (" + HrText(hr) + L")";
        return nullptr;
    }
    object->SetRVJob(kJob, m_engine.Get());
    object->SetOption(kOptionResourceModule, reinterpret_cast<INT_PTR>(m_resources.Get()));
    return object;
}

}  // namespace rvhost
