// Holders for what the server hands out in data transfers: global memory
// blocks, their locks, metafiles, and the file handles it reads through.
#pragma once

#include <windows.h>

#include <utility>

namespace picture_server {

template <class H, auto Close>
class Owned {
public:
    Owned() = default;
    explicit Owned(H h) : m_h(h) {}
    Owned(Owned&& other) noexcept : m_h(std::exchange(other.m_h, H{})) {}
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) {
            Reset();
            m_h = std::exchange(other.m_h, H{});
        }
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { Reset(); }

    void Reset() {
        if (H h = std::exchange(m_h, H{})) Close(h);
    }
    H Get() const { return m_h; }
    H Release() { return std::exchange(m_h, H{}); }
    explicit operator bool() const { return m_h != H{}; }

private:
    H m_h{};
};

using GlobalMemory = Owned<HGLOBAL, &GlobalFree>;
using Metafile = Owned<HMETAFILE, &DeleteMetaFile>;
using FileHandle = Owned<HANDLE, &CloseHandle>;

// A global memory block locked for the holder's lifetime.
class LockedGlobal {
public:
    explicit LockedGlobal(HGLOBAL memory) : m_memory(memory), m_data(GlobalLock(memory)) {}
    LockedGlobal(const LockedGlobal&) = delete;
    LockedGlobal& operator=(const LockedGlobal&) = delete;
    ~LockedGlobal() {
        if (m_data) GlobalUnlock(m_memory);
    }
    void* Data() const { return m_data; }

private:
    HGLOBAL m_memory;
    void* m_data;
};

}  // namespace picture_server
