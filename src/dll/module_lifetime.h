// Start-up and shutdown of the module, run by the loader's attach and detach.
#pragma once

namespace rv {

void ModuleStartup();
void ModuleShutdown();

}  // namespace rv
