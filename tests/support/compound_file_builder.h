// An OLE compound file laid out by hand, sector by sector, for the tests of
// the compound-file check and the fuzzers' seed inputs: any shape, sound or
// damaged, without the platform's storage. Plain C++, no <windows.h>.
//
// Sectors 0 to FatSectors() - 1 hold the FAT, the next DifatSectors() the
// DIFAT (for files of more FAT sectors than the header lists); the caller
// lays out the rest with Link, Directory and Entry.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "object/little_endian.h"

namespace rvtest {

class CompoundFileBuilder {
public:
    static constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE, kFreeSector = 0xFFFFFFFF;
    static constexpr std::uint32_t kFatSector = 0xFFFFFFFD, kDifatSector = 0xFFFFFFFC;
    static constexpr std::uint32_t kNoEntry = 0xFFFFFFFF;
    static constexpr std::uint32_t kMiniCutoff = 4096;
    static constexpr std::size_t kEntrySize = 128;
    static constexpr std::size_t kHeaderDifatEntries = 109;

    struct Entry {
        std::u16string name;
        std::uint8_t type = 2;  // 1 storage, 2 stream, 5 root
        std::uint32_t left = kNoEntry, right = kNoEntry, child = kNoEntry;
        std::uint32_t start = kEndOfChain, size = 0;
        std::uint32_t sizeHigh = 0;  // the size's high 32 bits
        std::uint8_t classId[16] = {};
    };

    // A file of `sectors` sectors of 1 << shift bytes (9: version 3, 12:
    // version 4), every one free but the FAT's and the DIFAT's.
    CompoundFileBuilder(unsigned shift, std::uint32_t sectors)
        : m_sectorSize(std::size_t(1) << shift), m_perSector(std::uint32_t(m_sectorSize / 4)),
          m_bytes(m_sectorSize * (std::size_t(sectors) + 1), 0) {
        m_fatSectors = (sectors + m_perSector - 1) / m_perSector;
        if (m_fatSectors > kHeaderDifatEntries)
            m_difatSectors = std::uint32_t((m_fatSectors - kHeaderDifatEntries + m_perSector - 2) / (m_perSector - 1));
        static constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
        std::memcpy(m_bytes.data(), kSignature, sizeof kSignature);
        Put16(24, 0x3E);
        Put16(26, shift == 9 ? 3 : 4);
        Put16(28, 0xFFFE);
        Put16(30, std::uint16_t(shift));
        Put16(32, 6);
        Put32(44, m_fatSectors);
        Put32(48, kEndOfChain);  // first directory sector
        Put32(56, kMiniCutoff);
        Put32(60, kEndOfChain);  // first mini FAT sector
        Put32(68, m_difatSectors ? m_fatSectors : kEndOfChain);
        Put32(72, m_difatSectors);
        for (std::uint32_t s = 0; s < m_fatSectors * m_perSector; ++s) Link(s, kFreeSector);
        // FAT sector i is named by the header's list, then by the DIFAT sectors.
        for (std::uint32_t i = 0; i < kHeaderDifatEntries; ++i) Put32(76 + 4 * i, i < m_fatSectors ? i : kFreeSector);
        for (std::uint32_t d = 0; d < m_difatSectors; ++d) {
            const std::uint32_t sector = m_fatSectors + d;
            for (std::uint32_t i = 0; i + 1 < m_perSector; ++i) {
                const std::uint32_t fat = std::uint32_t(kHeaderDifatEntries) + d * (m_perSector - 1) + i;
                Put32(Offset(sector) + 4 * i, fat < m_fatSectors ? fat : kFreeSector);
            }
            Put32(Offset(sector) + 4 * (m_perSector - 1), d + 1 < m_difatSectors ? sector + 1 : kEndOfChain);
            Link(sector, kDifatSector);
        }
        for (std::uint32_t s = 0; s < m_fatSectors; ++s) Link(s, kFatSector);
    }

    std::uint32_t FatSectors() const { return m_fatSectors; }
    std::uint32_t DifatSectors() const { return m_difatSectors; }
    std::uint32_t FirstFreeSector() const { return m_fatSectors + m_difatSectors; }
    std::size_t SectorSize() const { return m_sectorSize; }

    // FAT entry of `sector`: the sector after it in its chain, or kEndOfChain.
    void Link(std::uint32_t sector, std::uint32_t next) {
        Put32(Offset(sector / m_perSector) + 4 * (sector % m_perSector), next);
    }
    // Links sectors first .. first + count - 1 into one chain.
    void Chain(std::uint32_t first, std::uint32_t count) {
        for (std::uint32_t i = 0; i < count; ++i) Link(first + i, i + 1 < count ? first + i + 1 : kEndOfChain);
    }
    // The directory's chain and, in version 4, its sector count.
    void Directory(std::uint32_t first, std::uint32_t count) {
        Chain(first, count);
        Put32(48, first);
        if (m_sectorSize == 4096) Put32(40, count);
        for (std::uint32_t id = 0; id < count * EntriesPerSector(); ++id) Put(id, Entry{u"", 0});
    }
    // The mini FAT's chain (one sector) and its entries.
    void MiniFat(std::uint32_t sector, const std::vector<std::uint32_t>& next) {
        Link(sector, kEndOfChain);
        Put32(60, sector);
        Put32(64, 1);
        for (std::uint32_t i = 0; i < m_perSector; ++i)
            Put32(Offset(sector) + 4 * i, i < next.size() ? next[i] : kFreeSector);
    }
    // Directory entry `id` of a directory that starts at the header's sector
    // and runs through consecutive sectors.
    void Put(std::uint32_t id, const Entry& e) {
        const std::size_t at = Offset(ReadLe32(48) + id / EntriesPerSector()) + kEntrySize * (id % EntriesPerSector());
        std::memset(m_bytes.data() + at, 0, kEntrySize);
        for (std::size_t i = 0; i < e.name.size() && i < 31; ++i) Put16(at + 2 * i, e.name[i]);
        Put16(at + 64, e.name.empty() ? 0 : std::uint16_t(2 * (e.name.size() + 1)));
        m_bytes[at + 66] = e.type;
        m_bytes[at + 67] = e.type ? 1 : 0;  // black
        Put32(at + 68, e.left);
        Put32(at + 72, e.right);
        Put32(at + 76, e.child);
        std::memcpy(m_bytes.data() + at + 80, e.classId, sizeof e.classId);
        Put32(at + 116, e.start);
        Put32(at + 120, e.size);
        Put32(at + 124, e.sizeHigh);
    }
    std::uint8_t* Sector(std::uint32_t sector) { return m_bytes.data() + Offset(sector); }

    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

private:
    std::uint32_t EntriesPerSector() const { return std::uint32_t(m_sectorSize / kEntrySize); }
    std::size_t Offset(std::uint32_t sector) const { return m_sectorSize * (std::size_t(sector) + 1); }
    std::uint32_t ReadLe32(std::size_t at) const { return rv::ReadLe32(m_bytes.data() + at); }
    void Put16(std::size_t at, std::uint16_t v) {
        m_bytes[at] = std::uint8_t(v);
        m_bytes[at + 1] = std::uint8_t(v >> 8);
    }
    void Put32(std::size_t at, std::uint32_t v) { rv::WriteLe32(m_bytes.data() + at, v); }

    std::size_t m_sectorSize;
    std::uint32_t m_perSector;
    std::vector<std::uint8_t> m_bytes;
    std::uint32_t m_fatSectors = 0;
    std::uint32_t m_difatSectors = 0;
};

}  // namespace rvtest
