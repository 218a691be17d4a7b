#include "common/module_object.h"

namespace rv {

LONG g_nObjects = 0;

}  // namespace rv
