// The statically linked C++ runtime registers the module's unwind tables at
// load and removes them at unload. Its lock makes the thread-support library
// give the calling thread a record of its own (an event and a thread handle)
// that it frees only when the thread ends, so every load and unload of the
// module would leave two kernel handles behind in the host. After each of the
// two calls the thread's record is handed back as the thread's end would hand
// it back; a later call on the same thread makes a new record when needed.
#include <windows.h>

extern "C" {

// The thread-support library's own callback for thread notifications.
extern PIMAGE_TLS_CALLBACK __xl_f;

void __real___register_frame_info(const void* begin, void* object);
void* __real___deregister_frame_info(const void* begin);

}  // extern "C"

namespace {

void ReleaseThreadRecord() {
    if (__xl_f) __xl_f(nullptr, DLL_THREAD_DETACH, nullptr);
}

}  // namespace

extern "C" void __wrap___register_frame_info(const void* begin, void* object) {
    __real___register_frame_info(begin, object);
    ReleaseThreadRecord();
}

extern "C" void* __wrap___deregister_frame_info(const void* begin) {
    void* object = __real___deregister_frame_info(begin);
    ReleaseThreadRecord();
    return object;
}
