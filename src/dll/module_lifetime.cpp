#include "dll/module_lifetime.h"

#include <zadi20.h>

#include "config/ole_config_dialog.h"
#include "container/hidden_form.h"
#include "container/refused_classes.h"
#include "common/module_object.h"
#include "dll/private_heap.h"
#include "object/host_resources.h"
#include "object/report_object.h"

namespace rv {

namespace {
constexpr INT32 kCtlVersionRequest = 1;
}

void ModuleStartup() {
    InitPrivateHeap();
    CtlGetVersion(kCtlVersionRequest);
    g_nObjects = 0;
    // The objects' edit calls open the dialog of the floor above them.
    InstallConfigDialog(&RunConfigDialog);
}

void ModuleShutdown() {
    FreeParentForm();
    ForgetSharedBitmaps();
    ForgetClassRefusals();
    DonePrivateHeap();
}

}  // namespace rv
