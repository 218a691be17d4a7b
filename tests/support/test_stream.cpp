#include "support/test_stream.h"

#include <algorithm>
#include <cstring>

namespace rvtest {

Microsoft::WRL::ComPtr<ScriptedStream> ScriptedStream::Create(std::string bytes) {
    // The count starts at 0 and the ComPtr constructor adds the first reference.
    return Microsoft::WRL::ComPtr<ScriptedStream>(new ScriptedStream(std::move(bytes)));
}

HRESULT STDMETHODCALLTYPE ScriptedStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
    const int call = ++m_reads;
    if (call == m_failReadAt) {
        if (pcbRead) *pcbRead = cb;
        return STG_E_READFAULT;
    }
    // Seek may leave the position past the end; testing first keeps the unsigned subtraction from
    // wrapping, and such a read delivers 0 bytes.
    ULONGLONG available = m_position < m_bytes.size() ? m_bytes.size() - m_position : 0;
    if (call == m_shortReadAt) available = std::min<ULONGLONG>(available, m_shortReadBytes);
    // With 10 bytes left, a request for 8 and a short-read limit of 3, n is 3 and the call answers
    // S_FALSE.
    const ULONG n = ULONG(std::min<ULONGLONG>(cb, available));
    if (n) std::memcpy(pv, m_bytes.data() + m_position, n);
    m_position += n;
    m_bytesRead += n;
    if (pcbRead) *pcbRead = n;
    return n < cb ? S_FALSE : S_OK;
}

HRESULT STDMETHODCALLTYPE ScriptedStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
    ++m_writes;
    if (m_failWriteAt && m_writes >= m_failWriteAt) {
        if (pcbWritten) *pcbWritten = 0;
        return STG_E_WRITEFAULT;
    }
    if (m_shortWrites || m_writes == m_shortWriteAt) cb = std::min(cb, m_shortWriteBytes);
    // A write past the end first fills the gap with zero bytes.
    if (m_position > m_bytes.size()) m_bytes.resize(std::size_t(m_position));
    // Overwrites what overlaps and appends the rest: 5 bytes written at position 4 of 6 replace 2
    // and grow the string to 9.
    m_bytes.replace(std::size_t(m_position), std::min<std::size_t>(cb, m_bytes.size() - m_position),
                    static_cast<const char*>(pv), cb);
    m_position += cb;
    if (pcbWritten) *pcbWritten = cb;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ScriptedStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) {
    LONGLONG base = 0;
    switch (origin) {
        case STREAM_SEEK_SET:
            if (m_failSeekStart) return STG_E_SEEKERROR;
            break;
        case STREAM_SEEK_CUR: base = LONGLONG(m_position); break;
        case STREAM_SEEK_END:
            if (m_failSeekEnd) return STG_E_SEEKERROR;
            base = LONGLONG(Size());
            break;
        default: return STG_E_INVALIDFUNCTION;
    }
    const LONGLONG target = base + move.QuadPart;
    if (target < 0) return STG_E_INVALIDFUNCTION;
    m_position = ULONGLONG(target);
    if (newPosition) newPosition->QuadPart = m_position;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ScriptedStream::Stat(STATSTG* stat, DWORD) {
    if (!stat) return STG_E_INVALIDPOINTER;
    if (m_failStat) return STG_E_ACCESSDENIED;
    *stat = STATSTG{};
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = Size();
    return S_OK;
}

}  // namespace rvtest
