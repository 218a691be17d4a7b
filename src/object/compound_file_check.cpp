#include "object/compound_file_check.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "object/little_endian.h"

namespace rv {

namespace {

constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::size_t kHeaderFields = 512;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
constexpr std::uint32_t kLargestSector = 0xFFFFFFFA;
constexpr std::uint32_t kNoEntry = 0xFFFFFFFF;
constexpr std::size_t kEntrySize = 128;
constexpr std::size_t kMiniSectorSize = 64;
constexpr std::size_t kHeaderDifatEntries = 109;
constexpr std::uint8_t kEntryEmpty = 0, kEntryStorage = 1, kEntryStream = 2, kEntryRoot = 5;

class Checker {
public:
    Checker(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    ClassId rootClass{};

    bool Run() {
        if (m_size < kHeaderFields || std::memcmp(m_data, kSignature, sizeof kSignature) != 0) return false;
        if (ReadLe16(m_data + 28) != 0xFFFE) return false;
        const std::uint16_t major = ReadLe16(m_data + 26);
        const std::uint16_t shift = ReadLe16(m_data + 30);
        if (!((major == 3 && shift == 9) || (major == 4 && shift == 12))) return false;
        if (ReadLe16(m_data + 32) != 6) return false;
        m_sectorSize = std::size_t(1) << shift;
        if (m_size < m_sectorSize) return false;
        m_sectors = std::uint32_t((m_size - m_sectorSize + m_sectorSize - 1) / m_sectorSize);
        m_perSector = std::uint32_t(m_sectorSize / 4);
        return ReadFat() && CheckDirectory();
    }

private:
    const std::uint8_t* Sector(std::uint32_t n) const {
        const std::size_t at = (std::size_t(n) + 1) * m_sectorSize;
        return at + m_sectorSize <= m_size ? m_data + at : nullptr;
    }

    bool ReadFat() {
        const std::uint32_t fatSectors = ReadLe32(m_data + 44);
        if (fatSectors > m_sectors) return false;
        // The DIFAT chain holds as many sectors as the header counts, each in
        // the file and none twice: the platform's storage walks that many,
        // however many it needs.
        const std::uint32_t difatSectors = ReadLe32(m_data + 72);
        if (difatSectors > m_sectors) return false;
        std::vector<bool> difatSeen(m_sectors, false);
        for (std::uint32_t n = 0, at = ReadLe32(m_data + 68); n < difatSectors; ++n) {
            const std::uint8_t* s = at < m_sectors && !difatSeen[at] ? Sector(at) : nullptr;
            if (!s) return false;
            difatSeen[at] = true;
            at = ReadLe32(s + 4 * (m_perSector - 1));
        }
        std::vector<std::uint32_t> fatList;
        for (std::size_t i = 0; i < kHeaderDifatEntries && fatList.size() < fatSectors; ++i)
            fatList.push_back(ReadLe32(m_data + 76 + 4 * i));
        std::uint32_t difat = ReadLe32(m_data + 68);
        for (std::uint32_t steps = 0; fatList.size() < fatSectors; ++steps) {
            if (difat >= m_sectors || steps > m_sectors) return false;
            const std::uint8_t* s = Sector(difat);
            if (!s) return false;
            for (std::uint32_t i = 0; i + 1 < m_perSector && fatList.size() < fatSectors; ++i)
                fatList.push_back(ReadLe32(s + 4 * i));
            difat = ReadLe32(s + 4 * (m_perSector - 1));
        }
        m_fat.reserve(std::size_t(fatSectors) * m_perSector);
        for (std::uint32_t sector : fatList) {
            const std::uint8_t* s = sector < m_sectors ? Sector(sector) : nullptr;
            if (!s) return false;
            for (std::uint32_t i = 0; i < m_perSector; ++i) m_fat.push_back(ReadLe32(s + 4 * i));
        }
        return true;
    }

    // The sectors of the chain starting at `start`, in order; false when it
    // leaves the table or the file or comes back to a sector it passed.
    static bool Walk(const std::vector<std::uint32_t>& table, std::uint32_t start, std::uint32_t limit,
                     std::vector<std::uint32_t>* chain) {
        chain->clear();
        if (start == kEndOfChain || start == kFreeSector) return true;
        std::vector<bool> seen(table.size(), false);
        for (std::uint32_t at = start; at != kEndOfChain;) {
            if (at > kLargestSector || at >= table.size() || at >= limit || seen[at]) return false;
            seen[at] = true;
            chain->push_back(at);
            at = table[at];
        }
        return true;
    }

    // What ChainLength remembers of the chains of one table.
    struct ChainMemo {
        explicit ChainMemo(std::size_t sectors) : visit(sectors, 0), length(sectors, 0) {}
        // Per sector: the number of the last walk that passed it (0: none),
        // and, once a chain was followed from it to its end, how many
        // sectors it is from there to the end, itself included (0: not yet).
        std::vector<std::uint32_t> visit;
        std::vector<std::uint32_t> length;
        std::uint32_t walks = 0;
    };

    // As Walk, without the chain: how many sectors it holds, or false when
    // it does not end. A chain that reaches a sector from which an earlier
    // one was followed to its end ends there too (a sector it passed again
    // would be one the earlier chain passed twice), and its length is its
    // own sectors plus the earlier one's from there. So each sector is
    // followed once, however many streams start on one chain: the check
    // takes time in proportion to the file.
    static bool ChainLength(const std::vector<std::uint32_t>& table, std::uint32_t start, std::uint32_t limit,
                            ChainMemo& memo, std::uint64_t* length) {
        *length = 0;
        if (start == kEndOfChain || start == kFreeSector) return true;
        const std::uint32_t walk = ++memo.walks;
        std::uint64_t own = 0, rest = 0;
        for (std::uint32_t at = start; at != kEndOfChain; at = table[at]) {
            if (at > kLargestSector || at >= table.size() || at >= limit || memo.visit[at] == walk) return false;
            if (memo.length[at]) {
                rest = memo.length[at];
                break;
            }
            memo.visit[at] = walk;
            ++own;
        }
        *length = own + rest;
        std::uint64_t left = *length;
        for (std::uint32_t at = start; left > rest; at = table[at], --left) memo.length[at] = std::uint32_t(left);
        return true;
    }

    // Sectors of `unit` bytes that `size` bytes take.
    static std::uint64_t SectorsFor(std::uint64_t size, std::uint64_t unit) {
        return size / unit + (size % unit != 0);
    }

    // A directory entry's stream size: in version 3 files only the low 32
    // bits count (writers left the high ones undefined).
    std::uint64_t StreamSize(const std::uint8_t* entry) const {
        const std::uint64_t low = ReadLe32(entry + 120);
        return m_sectorSize == 512 ? low : low | std::uint64_t(ReadLe32(entry + 124)) << 32;
    }

    bool CheckDirectory() {
        std::vector<std::uint32_t> chain;
        if (!Walk(m_fat, ReadLe32(m_data + 48), m_sectors, &chain) || chain.empty()) return false;
        std::vector<const std::uint8_t*> entries;
        for (std::uint32_t sector : chain) {
            const std::uint8_t* s = Sector(sector);
            if (!s) return false;
            for (std::size_t i = 0; i < m_sectorSize / kEntrySize; ++i) entries.push_back(s + i * kEntrySize);
        }
        const std::uint8_t* root = entries[0];
        if (root[66] != kEntryRoot) return false;
        std::memcpy(rootClass.bytes, root + 80, sizeof rootClass.bytes);

        // The mini FAT and the mini stream (held in the root's chain).
        std::vector<std::uint32_t> miniFatChain, miniStream;
        if (!Walk(m_fat, ReadLe32(m_data + 60), m_sectors, &miniFatChain)) return false;
        std::vector<std::uint32_t> miniFat;
        for (std::uint32_t sector : miniFatChain) {
            const std::uint8_t* s = Sector(sector);
            if (!s) return false;
            for (std::uint32_t i = 0; i < m_perSector; ++i) miniFat.push_back(ReadLe32(s + 4 * i));
        }
        // The mini stream is the root's stream: its chain holds at least
        // the size the root claims, and the mini sectors are those within
        // that size.
        if (!Walk(m_fat, ReadLe32(root + 116), m_sectors, &miniStream)) return false;
        const std::uint64_t miniStreamSize = StreamSize(root);
        if (miniStream.size() < SectorsFor(miniStreamSize, m_sectorSize)) return false;
        const std::uint32_t miniSectors = std::uint32_t(SectorsFor(miniStreamSize, kMiniSectorSize));
        const std::uint32_t cutoff = ReadLe32(m_data + 56);

        // A chain passes only sectors below both its table's size and its
        // limit: what each memo needs to remember.
        ChainMemo fatChains(std::min<std::size_t>(m_fat.size(), m_sectors));
        ChainMemo miniFatChains(std::min<std::size_t>(miniFat.size(), miniSectors));

        // Every entry reached from the root at most once, through valid links.
        std::vector<bool> seen(entries.size(), false);
        std::vector<std::uint32_t> pending{0};
        seen[0] = true;
        while (!pending.empty()) {
            const std::uint8_t* e = entries[pending.back()];
            pending.pop_back();
            const std::uint16_t nameBytes = ReadLe16(e + 64);
            if (nameBytes > 64 || nameBytes % 2) return false;
            const std::uint8_t type = e[66];
            if (type != kEntryStorage && type != kEntryStream && type != kEntryRoot) return false;
            for (std::size_t link : {std::size_t(68), std::size_t(72), std::size_t(76)}) {
                const std::uint32_t id = ReadLe32(e + link);
                if (id == kNoEntry) continue;
                if (link == 76 && type == kEntryStream) return false;  // a stream has no children
                if (id >= entries.size() || seen[id] || entries[id][66] == kEntryEmpty) return false;
                seen[id] = true;
                pending.push_back(id);
            }
            // A stream's chain ends and holds at least the size it claims;
            // one longer than needed is no fault.
            if (type == kEntryStream) {
                const std::uint32_t start = ReadLe32(e + 116);
                const std::uint64_t size = StreamSize(e);
                const bool mini = size < cutoff;
                std::uint64_t sectors = 0;
                if (mini ? !ChainLength(miniFat, start, miniSectors, miniFatChains, &sectors)
                         : !ChainLength(m_fat, start, m_sectors, fatChains, &sectors))
                    return false;
                if (sectors < SectorsFor(size, mini ? kMiniSectorSize : m_sectorSize)) return false;
            }
        }
        return true;
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_sectorSize = 512;
    std::uint32_t m_sectors = 0;
    std::uint32_t m_perSector = 128;
    std::vector<std::uint32_t> m_fat;
};

}  // namespace

bool CompoundFileIsSound(const std::uint8_t* data, std::size_t size, ClassId* rootClass) {
    if (!data) return false;
    try {
        Checker checker(data, size);
        if (!checker.Run()) return false;
        if (rootClass) *rootClass = checker.rootClass;
        return true;
    } catch (...) {
        return false;  // out of memory: not handed to OLE
    }
}

}  // namespace rv
