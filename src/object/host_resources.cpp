#include "object/host_resources.h"

#include <cstring>
#include <utility>

#include "common/holders.h"

namespace rv {

std::wstring MyLoadStr(HMODULE module, UINT id) {
    // Without a module LoadStringW would read the host executable's own table.
    if (!module) return {};
    wchar_t buffer[kMaxResourceString + 1] = {};
    LoadStringW(module, id, buffer, kMaxResourceString + 1);
    return buffer;
}

HICON LoadSharedIcon(HMODULE module, const char* name, int size) {
    if (!module) return nullptr;
    return static_cast<HICON>(LoadImageA(module, name, IMAGE_ICON, size, size, LR_SHARED));
}

namespace {

// Loaded bitmaps, newest first. The system shares icons loaded with
// LR_SHARED, but not every system shares bitmaps, and a host asking for the
// ribbon bitmaps on each repaint must not get a new GDI object each time.
struct SharedBitmap {
    HMODULE module;
    const char* name;
    int size;
    HBITMAP bitmap;
    SharedBitmap* next;
};

SRWLOCK g_sharedBitmapsLock = SRWLOCK_INIT;
SharedBitmap* g_sharedBitmaps = nullptr;

SharedBitmap* FindSharedBitmap(HMODULE module, const char* name, int size) {
    for (SharedBitmap* entry = g_sharedBitmaps; entry; entry = entry->next)
        if (entry->module == module && entry->size == size && std::strcmp(entry->name, name) == 0) return entry;
    return nullptr;
}

HBITMAP LoadBitmapResource(HMODULE module, const char* name, int size) {
    return static_cast<HBITMAP>(LoadImageA(module, name, IMAGE_BITMAP, size, size, 0));
}

// False once the handle no longer names a bitmap of that size: the host has
// destroyed it, whatever the system made of the handle since.
bool StillAlive(HBITMAP bitmap, int size) {
    BITMAP info{};
    return bitmap && GetObjectType(bitmap) == OBJ_BITMAP && GetObjectW(bitmap, sizeof info, &info) == sizeof info &&
           info.bmWidth == size && info.bmHeight == size;
}

}  // namespace

HBITMAP LoadSharedBitmap(HMODULE module, const char* name, int size) {
    if (!module) return nullptr;
    ExclusiveSrwLock lock(g_sharedBitmapsLock);
    HBITMAP bitmap = nullptr;
    if (SharedBitmap* found = FindSharedBitmap(module, name, size)) {
        if (!StillAlive(found->bitmap, size)) found->bitmap = LoadBitmapResource(module, name, size);
        bitmap = found->bitmap;
    } else if ((bitmap = LoadBitmapResource(module, name, size))) {
        // Nowhere to keep it: no handle rather than a leaked one.
        UniqueBitmap loaded(bitmap);
        g_sharedBitmaps = new SharedBitmap{module, name, size, bitmap, g_sharedBitmaps};
        loaded.Release();
    }
    return bitmap;
}

void ForgetSharedBitmaps() {
    SharedBitmap* entry = nullptr;
    {
        ExclusiveSrwLock lock(g_sharedBitmapsLock);
        entry = std::exchange(g_sharedBitmaps, nullptr);
    }
    while (entry) delete std::exchange(entry, entry->next);
}

}  // namespace rv
