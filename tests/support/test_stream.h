// A stream over bytes in memory that counts what is asked of it and can be
// told to fail or come up short at a given call, or to claim another size.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <wrl/client.h>

#include <string>

#include "common/com_object.h"

namespace rvtest {

class ScriptedStream final
    : public rv::ComObject<ScriptedStream, rv::OwnedByReferences<>, IStream, rv::Via<ISequentialStream, IStream>> {
public:
    static Microsoft::WRL::ComPtr<ScriptedStream> Create(std::string bytes = {});

    // What the stream holds, and what has been written to it.
    const std::string& Bytes() const { return m_bytes; }

    // Behaviour. A call number counts the calls of that method from 1.
    void ClaimSize(ULONGLONG size) { m_claimedSize = size; m_sizeClaimed = true; }
    void FailSeekToEnd() { m_failSeekEnd = true; }
    void FailSeekToStart() { m_failSeekStart = true; }
    void FailStat() { m_failStat = true; }
    // The Read call `call` fails (and still claims to have read what it was asked).
    void FailReadAt(int call) { m_failReadAt = call; }
    // The Read call `call` delivers at most `bytes` bytes.
    void ShortReadAt(int call, ULONG bytes) { m_shortReadAt = call; m_shortReadBytes = bytes; }
    // Every Write takes at most `bytes` bytes and answers S_OK.
    void ShortWrites(ULONG bytes) { m_shortWrites = true; m_shortWriteBytes = bytes; }
    // Every Write fails with STG_E_WRITEFAULT and writes nothing.
    void FailWrites() { m_failWriteAt = 1; }
    // The Write call `call` and every one after it fail so.
    void FailWritesFrom(int call) { m_failWriteAt = call; }
    // The Write call `call` takes at most `bytes` bytes and answers S_OK.
    void ShortWriteAt(int call, ULONG bytes) { m_shortWriteAt = call; m_shortWriteBytes = bytes; }

    // Counters.
    ULONGLONG BytesRead() const { return m_bytesRead; }
    int Reads() const { return m_reads; }
    int Writes() const { return m_writes; }
    ULONGLONG Position() const { return m_position; }

    // ISequentialStream
    HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
    // IStream
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override;
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

private:
    explicit ScriptedStream(std::string bytes) : m_bytes(std::move(bytes)) {}
    ULONGLONG Size() const { return m_sizeClaimed ? m_claimedSize : m_bytes.size(); }

    std::string m_bytes;
    ULONGLONG m_position = 0;
    bool m_sizeClaimed = false;
    ULONGLONG m_claimedSize = 0;
    bool m_failSeekEnd = false;
    bool m_failSeekStart = false;
    bool m_failStat = false;
    int m_failReadAt = 0;
    int m_shortReadAt = 0;
    ULONG m_shortReadBytes = 0;
    bool m_shortWrites = false;
    int m_failWriteAt = 0;
    int m_shortWriteAt = 0;
    ULONG m_shortWriteBytes = 0;
    ULONGLONG m_bytesRead = 0;
    int m_reads = 0;
    int m_writes = 0;
};

}  // namespace rvtest
