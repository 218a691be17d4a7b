// What every rvhost command starts with: OLE, the module loaded as the host
// loads it, the host's resource module and engine, and new report objects
// bound to a job.
#pragma once

#include "common/holders.h"
#include "engine/extension_module.h"
#include "engine/host_engine.h"

#include <string>

namespace rvhost {

// Destinations a host passes to Show (0 is the designer's placeholder).

class HostSession {
public:
    HostSession() = default;
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;
    ~HostSession();

    // false with a message in *error when OLE or the module cannot be had.
    bool Start(std::wstring* error);

    // A new report object bound to job 1 and the resource module; null with
    // a message when the module gives none.
    Microsoft::WRL::ComPtr<rv::IRvXObject> NewObject(std::wstring* error);

    const ExtensionModule& Module() const { return m_module; }

private:
    bool m_oleStarted = false;
    ExtensionModule m_module;
    rv::UniqueModule m_resources;
    Microsoft::WRL::ComPtr<HostEngine> m_engine;
};


}  // namespace rvhost
