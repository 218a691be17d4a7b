// The embedded block that follows a stored record: a 12-byte header
// (signature, draw aspect, data size, each 32-bit little-endian) and the OLE
// compound file the object saved itself in. A block that cannot go to OLE is
// kept as the bytes it arrived as, so that the next save writes it back.
#pragma once

#include <windows.h>
#include <objidl.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <wrl/client.h>

#include "object/block_header.h"

namespace rv {

// A block held in memory: either a framed block (header plus compound file,
// the file in an ILockBytes of exactly its size) or raw bytes kept as they came.
class StoredBlock {
public:
    bool Empty() const { return !m_data; }
    bool Framed() const { return m_framed; }
    const EmbeddedBlockHeader& Header() const { return m_header; }
    // Bytes the block takes when written back.
    std::uint64_t Size() const {
        return m_data ? (m_framed ? kBlockHeaderSize : 0) + m_dataSize + m_tail.size() : 0;
    }
    // The compound file of a framed block; for raw bytes, the bytes.
    ILockBytes* Data() const { return m_data.Get(); }
    std::uint64_t DataSize() const { return m_dataSize; }

    // Writes `leading` (the record before the block) and then the block's
    // Size() bytes at the stream's position, the block straight from the
    // memory that holds it. Stops at the first Write that fails or comes up
    // short, and answers its failure.
    HRESULT WriteTo(IStream* stream, std::string_view leading) const;
    // Whether the compound file is whole enough to go to OLE; *rootClass,
    // when given, receives the class its root names.
    bool CompoundFileSound(CLSID* rootClass = nullptr) const;
    void Reset() { *this = StoredBlock(); }

    static StoredBlock MakeFramed(const EmbeddedBlockHeader& header, Microsoft::WRL::ComPtr<ILockBytes> data,
                                  std::uint64_t dataSize);
    static StoredBlock MakeRaw(Microsoft::WRL::ComPtr<ILockBytes> data, std::uint64_t size);
    // Bytes that followed a framed block's data in the stream; written back
    // with the block as long as the block is written as it came.
    void SetTail(std::string tail) { m_tail = std::move(tail); }

private:
    EmbeddedBlockHeader m_header;
    bool m_framed = false;
    Microsoft::WRL::ComPtr<ILockBytes> m_data;
    std::uint64_t m_dataSize = 0;
    std::string m_tail;
};

// Reads `available` bytes at the stream's current position into *block: a
// framed block when the header passes (*check Loadable), else the bytes as
// they are. Each byte is read once, straight into the memory that holds it.
// A stream that ends early keeps what it gave, as raw bytes. Fails with
// E_OUTOFMEMORY when the memory cannot be had.
HRESULT ReadStoredBlock(IStream* stream, std::uint64_t available, StoredBlock* block, BlockCheck* check);

}  // namespace rv
