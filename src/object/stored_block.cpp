#include "object/stored_block.h"

#include <cstring>
#include <utility>

#include "common/memory_lock_bytes.h"
#include "common/stream_writing.h"
#include "object/compound_file_check.h"

namespace rv {

using Microsoft::WRL::ComPtr;

namespace {

// Largest single Read asked of a stream.
constexpr ULONG kReadPiece = 16u << 20;
// Bytes after a block's data are read this many at a time.
constexpr std::size_t kTailPiece = 8u << 10;

// Reads up to `size` bytes into `out`; the count actually read.
std::uint64_t ReadFully(IStream* stream, BYTE* out, std::uint64_t size) {
    std::uint64_t done = 0;
    while (done < size) {
        const ULONG want = ULONG(size - done < kReadPiece ? size - done : kReadPiece);
        ULONG got = 0;
        const HRESULT hr = stream->Read(out + done, want, &got);
        // A Read that failed, or claims more than it was asked for, gave
        // nothing usable, whatever count it claims.
        if (FAILED(hr) || got > want) got = 0;
        done += got;
        if (FAILED(hr) || got < want) break;
    }
    return done;
}

}  // namespace

StoredBlock StoredBlock::MakeFramed(const EmbeddedBlockHeader& header, ComPtr<ILockBytes> data,
                                    std::uint64_t dataSize) {
    StoredBlock block;
    block.m_header = header;
    block.m_framed = true;
    block.m_data = std::move(data);
    block.m_dataSize = dataSize;
    return block;
}

StoredBlock StoredBlock::MakeRaw(ComPtr<ILockBytes> data, std::uint64_t size) {
    StoredBlock block;
    block.m_data = std::move(data);
    block.m_dataSize = size;
    return block;
}

HRESULT StoredBlock::WriteTo(IStream* stream, std::string_view leading) const {
    // The record and the block's header go together: both are small.
    std::string head(leading);
    if (m_data && m_framed) {
        head.resize(leading.size() + kBlockHeaderSize);
        WriteBlockHeader(m_header, reinterpret_cast<std::uint8_t*>(head.data() + leading.size()));
    }
    HRESULT hr = WriteWhole(stream, head.data(), head.size());
    if (FAILED(hr) || !m_data) return hr;
    if (m_dataSize > 0) {
        const LockedGlobal data(MemoryOf(m_data.Get()));
        if (!data.Data()) return E_OUTOFMEMORY;
        hr = WriteWhole(stream, data.Data(), m_dataSize);
        if (FAILED(hr)) return hr;
    }
    return WriteWhole(stream, m_tail.data(), m_tail.size());
}

bool StoredBlock::CompoundFileSound(CLSID* rootClass) const {
    if (Empty() || !Framed() || m_dataSize == 0) return false;
    ClassId root{};
    bool sound = false;
    {
        const LockedGlobal data(MemoryOf(m_data.Get()));
        if (!data.Data()) return false;
        sound = CompoundFileIsSound(static_cast<const BYTE*>(data.Data()), std::size_t(m_dataSize), &root);
    }
    static_assert(sizeof root.bytes == sizeof(CLSID));
    if (sound && rootClass) std::memcpy(rootClass, root.bytes, sizeof root.bytes);
    return sound;
}


HRESULT ReadStoredBlock(IStream* stream, std::uint64_t available, StoredBlock* block, BlockCheck* check) {
    block->Reset();
    BYTE headerBytes[kBlockHeaderSize] = {};
    const std::uint64_t headerRead =
        ReadFully(stream, headerBytes, available < kBlockHeaderSize ? available : kBlockHeaderSize);
    EmbeddedBlockHeader header;
    *check = CheckBlockHeader(headerBytes, headerRead < kBlockHeaderSize ? headerRead : available, &header);

    ComPtr<ILockBytes> data;
    std::uint64_t filled = 0;
    if (*check == BlockCheck::Loadable) {
        HRESULT hr = MakeLockBytes(
            header.dataSize, [&](BYTE* p) { return ReadFully(stream, p, header.dataSize); }, &data, &filled);
        if (FAILED(hr)) return hr;
        if (filled == header.dataSize) {
            // What follows the data is no part of the block, but it came
            // with it: kept, so that nothing of the stream is lost.
            // Read in pieces: a stream may claim more than it holds.
            std::uint64_t tailSize = available - kBlockHeaderSize - filled;
            std::string tail;
            BYTE piece[kTailPiece];
            while (tailSize) {
                const std::uint64_t want = tailSize < kTailPiece ? tailSize : kTailPiece;
                const std::uint64_t got = ReadFully(stream, piece, want);
                tail.append(reinterpret_cast<const char*>(piece), std::size_t(got));
                if (got < want) break;
                tailSize -= got;
            }
            *block = StoredBlock::MakeFramed(header, std::move(data), filled);
            block->SetTail(std::move(tail));
            return S_OK;
        }
        // The stream ended early: keep what it gave, header and all, as bytes.
        *check = BlockCheck::SizeBeyondData;
        ComPtr<ILockBytes> raw;
        std::uint64_t rawFilled = 0;
        hr = MakeLockBytes(
            headerRead + filled,
            [&](BYTE* p) {
                std::memcpy(p, headerBytes, SIZE_T(headerRead));
                const LockedGlobal read(MemoryOf(data.Get()));
                if (!read.Data()) return headerRead;
                std::memcpy(p + headerRead, read.Data(), SIZE_T(filled));
                return headerRead + filled;
            },
            &raw, &rawFilled);
        if (FAILED(hr)) return hr;
        *block = StoredBlock::MakeRaw(std::move(raw), rawFilled);
        return S_OK;
    }

    // Not for OLE: the bytes as they are, header included.
    HRESULT hr = MakeLockBytes(
        available,
        [&](BYTE* p) {
            std::memcpy(p, headerBytes, SIZE_T(headerRead));
            if (headerRead < kBlockHeaderSize) return headerRead;
            return headerRead + ReadFully(stream, p + headerRead, available - headerRead);
        },
        &data, &filled);
    if (FAILED(hr)) return hr;
    if (filled) *block = StoredBlock::MakeRaw(std::move(data), filled);
    return S_OK;
}

}  // namespace rv
