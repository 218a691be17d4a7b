#include "frame/module_lifetime.h"

#include <zadi20.h>

#include "container/hidden_form.h"
#include "container/killed_classes.h"
#include "frame/module_object.h"
#include "frame/private_heap.h"
#include "object/host_resources.h"

namespace rv {

LONG g_nObjects = 0;

namespace {
constexpr INT32 kCtlVersionRequest = 1;
}

void ModuleStartup() {
    InitPrivateHeap();
    CtlGetVersion(kCtlVersionRequest);
    g_nObjects = 0;
}

void ModuleShutdown() {
    FreeParentForm();
    ForgetSharedBitmaps();
    ForgetKilledClasses();
    DonePrivateHeap();
}

}  // namespace rv
