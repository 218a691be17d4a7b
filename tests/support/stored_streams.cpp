/*
 * Builds compound files and framed records in memory as byte strings, and turns bytes into streams
 * and back. Most compound files are written by OLE itself into a memory block that is then read
 * out; one is laid out sector by sector, so its bytes do not depend on the system's storage code.
 * A failed call that goes through Check throws, which ends the building, and the holders release
 * what was made so far.
 */
#include "support/stored_streams.h"

#include <ole2.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "support/packed_dib.h"

namespace rvtest {

// {6D0B3E4A-2C55-4F6B-9E1A-7C3D2B1A0F01}
const CLSID kUnregisteredClass = {0x6d0b3e4a, 0x2c55, 0x4f6b, {0x9e, 0x1a, 0x7c, 0x3d, 0x2b, 0x1a, 0x0f, 0x01}};

namespace {

void Check(HRESULT hr, const char* what) {
    if (FAILED(hr)) throw std::runtime_error(std::string(what) + " failed");
}

// Lowest byte first, whatever the machine's order: 0x00000102 becomes 02 01 00 00.
std::string Le32(std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[std::size_t(i)] = char(v >> (8 * i));
    return s;
}

std::string BytesOfLockBytes(ILockBytes* bytes) {
    STATSTG stat{};
    Check(bytes->Stat(&stat, STATFLAG_NONAME), "ILockBytes::Stat");
    std::string out(std::size_t(stat.cbSize.QuadPart), '\0');
    ULONG read = 0;
    Check(bytes->ReadAt(ULARGE_INTEGER{}, out.data(), ULONG(out.size()), &read), "ILockBytes::ReadAt");
    out.resize(read);
    return out;
}

template <class Fill>
std::string CompoundFile(Fill&& fill) {
    // TRUE lets the memory block be freed with the last reference to the lock bytes.
    ComPtr<ILockBytes> bytes;
    Check(CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes), "CreateILockBytesOnHGlobal");
    {
        // The storage lives only in this scope, so it is committed and released before the bytes
        // under it are read.
        ComPtr<IStorage> storage;
        Check(StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                           &storage),
              "StgCreateDocfileOnILockBytes");
        fill(storage.Get());
        Check(storage->Commit(STGC_DEFAULT), "IStorage::Commit");
    }
    return BytesOfLockBytes(bytes.Get());
}

// A packed DIB of a width x height picture in four colour bands.
HGLOBAL MakeBandedDib(int width, int height) {
    static constexpr COLORREF kBands[] = {RGB(0xC0, 0x30, 0x20), RGB(0x20, 0xA0, 0x40), RGB(0x20, 0x40, 0xC0),
                                          RGB(0xE0, 0xC0, 0x20)};
    // The band is x * 4 / width, rounded down: at width 8, columns 0 and 1 give band 0, and 6 and
    // 7 give band 3. As x stays below width, the index stays below 4. The caller owns the handle
    // returned.
    return MakeDib(
               width, height, [width](int x, int) { return kBands[x * 4 / width]; }, 0)
        .Release();
}

}  // namespace

std::string Record(std::initializer_list<std::string> fields) {
    std::string out;
    // Each field is followed by 0x17, the last one too, and a zero byte ends the record: fields
    // "a" and "b" make five bytes.
    for (const auto& field : fields) out += field + '\x17';
    return out + '\0';
}

std::string BlockHeader(std::uint32_t signature, std::uint32_t aspect, std::uint32_t size) {
    return Le32(signature) + Le32(aspect) + Le32(size);
}

std::string Framed(const std::string& compoundFile, std::uint32_t aspect) {
    return BlockHeader(kBlockSignature, aspect, std::uint32_t(compoundFile.size())) + compoundFile;
}

std::string ClassOnlyCompoundFile(REFCLSID clsid) {
    return CompoundFile([&](IStorage* storage) { Check(WriteClassStg(storage, clsid), "WriteClassStg"); });
}

std::string HandWrittenCompoundFile(REFCLSID clsid) {
    constexpr std::uint32_t kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFatSector = 0xFFFFFFFD, kNone = 0xFFFFFFFF;
    // The header fills the first 512 bytes, so sector n starts at (n + 1) * 512. The file is 11 *
    // 512 = 5632 bytes long.
    constexpr std::size_t kSector = 512, kStreamSectors = 8;
    // The header, then sector 0 (the FAT), 1 (the directory), 2 to 9 (the stream).
    std::string file((2 + 2 + kStreamSectors) * kSector - kSector, '\0');
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + std::size_t(i)] = char(v >> (8 * i));
    };
    const auto put16 = [&](std::size_t at, std::uint16_t v) {
        file[at] = char(v);
        file[at + 1] = char(v >> 8);
    };
    const char signature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    file.replace(0, 8, signature, 8);
    put16(24, 0x3E);    // minor version
    put16(26, 3);       // major version: 512-byte sectors
    put16(28, 0xFFFE);  // byte order
    put16(30, 9);       // sector shift
    put16(32, 6);       // mini sector shift
    put32(44, 1);       // FAT sectors
    put32(48, 1);       // first directory sector
    // Streams shorter than this would have to live in the mini stream. CONTENTS is 8 * 512 = 4096
    // bytes, just long enough for ordinary sectors, so the file needs no mini FAT; fewer stream
    // sectors would break that.
    put32(56, 4096);    // mini stream cutoff
    put32(60, kEnd);    // no mini FAT
    put32(68, kEnd);    // no DIFAT sectors
    put32(76, 0);       // the FAT is sector 0
    // The header has room for 109 FAT sector numbers, ending at byte 76 + 4 * 109 = 512. Unused
    // ones must be marked free, since zero would name sector 0.
    for (std::size_t i = 1; i < 109; ++i) put32(76 + 4 * i, kFree);

    const std::size_t fat = kSector;
    for (std::size_t i = 0; i < kSector / 4; ++i) put32(fat + 4 * i, kFree);
    put32(fat, kFatSector);
    put32(fat + 4, kEnd);
    // Each entry names the next sector of the chain: entry 2 holds 3, entry 8 holds 9, and entry 9
    // holds the end mark.
    for (std::size_t i = 0; i < kStreamSectors; ++i)
        put32(fat + 4 * (2 + i), i + 1 < kStreamSectors ? std::uint32_t(3 + i) : kEnd);

    const auto entry = [&](std::size_t index, const wchar_t* name, BYTE type, std::uint32_t child, std::uint32_t start,
                           std::uint32_t size) {
        // The directory is sector 1, at byte 1024, and holds four entries of 128 bytes.
        const std::size_t at = 2 * kSector + index * 128;
        std::size_t length = 0;
        for (; name[length]; ++length) put16(at + 2 * length, std::uint16_t(name[length]));
        // The length is in bytes and includes the terminator, which the zero-filled file already
        // has: "CONTENTS" gives 18.
        put16(at + 64, std::uint16_t(2 * (length + 1)));
        file[at + 66] = char(type);
        file[at + 67] = 1;  // black
        put32(at + 68, kNone);
        put32(at + 72, kNone);
        put32(at + 76, child);
        put32(at + 116, start);
        put32(at + 120, size);
    };
    entry(0, L"Root Entry", 5, 1, kEnd, 0);
    // The class sits at byte 80 of the root entry, in the same byte layout as a CLSID in memory on
    // Windows.
    std::memcpy(&file[2 * kSector + 80], &clsid, sizeof clsid);
    entry(1, L"CONTENTS", 2, kNone, 2, std::uint32_t(kStreamSectors * kSector));
    // The two spare entries also need their links set to none, because a zero there would point to
    // the root entry.
    for (std::size_t index = 2; index < 4; ++index)
        for (std::size_t link : {68, 72, 76}) put32(2 * kSector + index * 128 + link, kNone);
    // Sector 2 begins at 3 * 512. The letters repeat every 26 bytes, so a shifted or missing piece
    // shows up in a comparison.
    for (std::size_t i = 0; i < kStreamSectors * kSector; ++i) file[3 * kSector + i] = char('A' + i % 26);
    return file;
}

std::string PictureCompoundFile(REFCLSID clsid, int width, int height) {
    return CompoundFile([&](IStorage* storage) {
        ComPtr<IOleObject> object;
        Check(OleCreateDefaultHandler(clsid, nullptr, IID_PPV_ARGS(&object)), "OleCreateDefaultHandler");
        ComPtr<IPersistStorage> persist;
        Check(object.As(&persist), "IPersistStorage");
        // The handler must have its storage before it is used further, so this comes ahead of the
        // cache calls.
        Check(persist->InitNew(storage), "InitNew");
        ComPtr<IOleCache> cache;
        Check(object.As(&cache), "IOleCache");
        FORMATETC format{CF_DIB, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        DWORD connection = 0;
        // Makes the cache entry that SetData fills below; no server has to run to supply the
        // picture.
        Check(cache->Cache(&format, ADVF_PRIMEFIRST, &connection), "IOleCache::Cache");
        STGMEDIUM medium{};
        medium.tymed = TYMED_HGLOBAL;
        medium.hGlobal = MakeBandedDib(width, height);
        // TRUE hands the memory block over to the cache, so it is not freed here.
        Check(cache->SetData(&format, &medium, TRUE), "IOleCache::SetData");
        // Pixels at 96 dpi become HIMETRIC, rounded down: 96 pixels give 2540, and 32 give 846.
        SIZEL extent{width * 2540 / 96, height * 2540 / 96};
        object->SetExtent(DVASPECT_CONTENT, &extent);
        Check(OleSave(persist.Get(), storage, TRUE), "OleSave");
        // OleSave leaves the object unable to write to its storage until this call; null says the
        // storage is unchanged.
        persist->SaveCompleted(nullptr);
        // Wine's default handler names no class when its server is not running.
        Check(WriteClassStg(storage, clsid), "WriteClassStg");
        object->Close(OLECLOSE_NOSAVE);
    });
}

namespace {

ComPtr<IStream> StreamOfBytes(const void* bytes, std::size_t size) {
    ComPtr<IStream> stream;
    Check(CreateStreamOnHGlobal(nullptr, TRUE, &stream), "CreateStreamOnHGlobal");
    // An empty vector may have a null data pointer, so nothing is written for it and the stream
    // stays empty.
    if (size != 0) {
        ULONG written = 0;
        Check(stream->Write(bytes, ULONG(size), &written), "IStream::Write");
    }
    // Writing leaves the position at the end; a reader expects to start at the first byte.
    stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
    return stream;
}

}  // namespace

ComPtr<IStream> StreamOf(const std::string& bytes) { return StreamOfBytes(bytes.data(), bytes.size()); }

ComPtr<IStream> StreamOf(const std::vector<BYTE>& bytes) { return StreamOfBytes(bytes.data(), bytes.size()); }

std::string BytesOf(IStream* stream) {
    STATSTG stat{};
    Check(stream->Stat(&stat, STATFLAG_NONAME), "IStream::Stat");
    std::string out(std::size_t(stat.cbSize.QuadPart), '\0');
    // The whole stream is read wherever its position was, and the position is left after the bytes
    // read.
    stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
    ULONG read = 0;
    if (!out.empty()) Check(stream->Read(out.data(), ULONG(out.size()), &read), "IStream::Read");
    out.resize(read);
    return out;
}

}  // namespace rvtest
