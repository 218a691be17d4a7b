#include "windowing/dispatch.h"

namespace rv {

FwHandler FwDispatchList::Find(int nID) const {
    for (const FwDispatchEntry& entry : entries)
        if (entry.nID == nID) return entry.pfnHandler;
    return nullptr;
}

void FwDispatchList::AddOrReplace(int nID, FwHandler pfnHandler) {
    for (FwDispatchEntry& entry : entries) {
        if (entry.nID == nID) {
            entry.pfnHandler = pfnHandler;
            return;
        }
    }
    entries.emplace_back(nID, pfnHandler);
}

}  // namespace rv
