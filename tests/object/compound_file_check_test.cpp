// The compound-file check on files laid out by hand: the chains of the
// streams, alone, shared and damaged, and a large file of many streams.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "object/compound_file_check.h"
#include "support/compound_file_builder.h"

namespace {

using rvtest::CompoundFileBuilder;
using Entry = CompoundFileBuilder::Entry;
constexpr std::uint32_t kEnd = CompoundFileBuilder::kEndOfChain;

bool Sound(const CompoundFileBuilder& file, rv::ClassId* root = nullptr) {
    return rv::CompoundFileIsSound(file.Bytes().data(), file.Bytes().size(), root);
}

// A root and streams 1..n in a right-leaning sibling line, stream i of
// sizes[i] bytes starting at starts[i]; directory in sector `dir`.
void StreamsOfSizes(CompoundFileBuilder& file, std::uint32_t dir, const std::vector<std::uint32_t>& starts,
                    const std::vector<std::uint32_t>& sizes) {
    const std::uint32_t entries = std::uint32_t(starts.size()) + 1;
    const std::uint32_t perSector = std::uint32_t(file.SectorSize() / CompoundFileBuilder::kEntrySize);
    file.Directory(dir, (entries + perSector - 1) / perSector);
    Entry root{u"Root Entry", 5};
    root.child = starts.empty() ? CompoundFileBuilder::kNoEntry : 1;
    root.classId[0] = 0x5A;
    file.Put(0, root);
    for (std::uint32_t i = 0; i < starts.size(); ++i) {
        Entry stream{u"S" + std::u16string(1, char16_t(u'A' + i % 26)), 2};
        stream.right = i + 2 < entries ? i + 2 : CompoundFileBuilder::kNoEntry;
        stream.start = starts[i];
        stream.size = sizes[i];
        file.Put(i + 1, stream);
    }
}

// As StreamsOfSizes, every stream of `size` bytes (by default the smallest
// kept outside the mini stream).
void Streams(CompoundFileBuilder& file, std::uint32_t dir, const std::vector<std::uint32_t>& starts,
             std::uint32_t size = CompoundFileBuilder::kMiniCutoff) {
    StreamsOfSizes(file, dir, starts, std::vector<std::uint32_t>(starts.size(), size));
}

TEST(CompoundFileCheck, ChainsOfStreams) {
    // Sectors of 4096 bytes: each stream's size fits one. 0 FAT, 1
    // directory, 2.. the streams' sectors.
    struct Case {
        const char* what;
        std::vector<std::uint32_t> starts;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> links;  // sector, next
        bool sound;
    } const cases[] = {
        {"two streams, one chain each", {2, 4}, {{2, 3}, {3, kEnd}, {4, 5}, {5, kEnd}}, true},
        {"a stream joins the chain of the one before", {2, 4}, {{2, 3}, {3, kEnd}, {4, 3}}, true},
        {"a stream starts inside the chain of the one before", {2, 3}, {{2, 3}, {3, kEnd}}, true},
        {"after a sound one, a chain in a circle", {2, 4}, {{2, 3}, {3, kEnd}, {4, 5}, {5, 4}}, false},
        {"a circle that leads into a sound chain", {2, 4}, {{2, 3}, {3, kEnd}, {4, 5}, {5, 6}, {6, 5}}, false},
        {"a chain out of the file", {2}, {{2, 40}}, false},
        {"a chain into a free sector", {2}, {{2, 3}}, false},
    };
    for (const Case& c : cases) {
        CompoundFileBuilder file(12, 8);
        Streams(file, 1, c.starts);
        file.Link(1, kEnd);
        for (auto [sector, next] : c.links) file.Link(sector, next);
        EXPECT_EQ(c.sound, Sound(file)) << c.what;
    }
}

TEST(CompoundFileCheck, RootClassOfASoundFileOnly) {
    CompoundFileBuilder file(12, 4);
    Streams(file, 1, {2});
    file.Link(2, kEnd);
    rv::ClassId root{};
    ASSERT_TRUE(Sound(file, &root));
    EXPECT_EQ(0x5A, root.bytes[0]);

    file.Link(2, 2);
    rv::ClassId untouched{{0xA5}};
    EXPECT_FALSE(Sound(file, &untouched));
    EXPECT_EQ(0xA5, untouched.bytes[0]);
}

// Every stream of a large file on one long chain (a DIFAT beyond the
// header's list of FAT sectors): some 229,000 streams that all start on a
// chain of 28,000 sectors are each measured against it and the file is
// sound. (The check follows each sector's chain once; how long it takes is
// for a benchmark to measure, not for a test.)
TEST(CompoundFileCheck, ManyStreamsOnOneLongChainAreEachMeasuredAgainstIt) {
    constexpr std::uint32_t kSectors = 56 * 1024;  // 28 MB
    CompoundFileBuilder file(9, kSectors);
    ASSERT_GT(file.DifatSectors(), 0u);
    const std::uint32_t first = file.FirstFreeSector();
    const std::uint32_t dirSectors = (kSectors - first) / 2;
    const std::uint32_t chainStart = first + dirSectors;
    std::vector<std::uint32_t> starts(dirSectors * 4 - 1, chainStart);
    Streams(file, first, starts);
    file.Chain(chainStart, kSectors - chainStart);

    EXPECT_TRUE(Sound(file));
}

// Each stream's size against what its chain holds, in both versions, in
// the mini stream and out of it. Sectors: 0 FAT, 1 directory, 2 mini FAT,
// 3 .. the mini stream (the root's chain), then the stream's own chain.
TEST(CompoundFileCheck, StreamSizesAgainstTheirChains) {
    constexpr std::uint32_t kNone = CompoundFileBuilder::kEndOfChain;
    struct Case {
        const char* what;
        unsigned shift;
        std::uint32_t size, sizeHigh;
        std::uint32_t chain;       // sectors of the stream's chain (mini sectors when size < 4096)
        std::uint32_t rootSize;    // the mini stream's size
        std::uint32_t rootChain;   // sectors of the mini stream's chain
        bool sound;
    } const cases[] = {
        {"version 3: the size fills the chain", 9, 4096, 0, 8, 0, 0, true},
        {"version 3: one byte more than the chain holds", 9, 4097, 0, 8, 0, 0, false},
        {"version 3: a chain longer than needed", 9, 4096, 0, 10, 0, 0, true},
        {"version 3: the size's high 32 bits do not count", 9, 4096, 1, 8, 0, 0, true},
        {"version 4: the size fills the chain", 12, 8192, 0, 2, 0, 0, true},
        {"version 4: one byte more than the chain holds", 12, 8193, 0, 2, 0, 0, false},
        {"version 4: the size's high 32 bits count", 12, 8192, 1, 2, 0, 0, false},
        {"mini stream: the size fills the chain", 9, 128, 0, 2, 128, 1, true},
        {"mini stream: one byte more than the chain holds", 9, 129, 0, 2, 192, 1, false},
        {"mini stream: a chain longer than needed", 9, 100, 0, 3, 192, 1, true},
        {"mini stream, version 4: the largest size on 64 mini sectors", 12, 4095, 0, 64, 4096, 1, true},
        {"mini stream, version 4: one mini sector short", 12, 4095, 0, 63, 4096, 1, false},
        {"the mini stream claims more than the root's chain holds", 9, 100, 0, 2, 600, 1, false},
        {"a mini chain beyond the mini stream's size", 9, 100, 0, 3, 128, 1, false},
        {"a stream of bytes without a chain", 9, 100, 0, 0, 128, 1, false},
        {"a stream of no bytes without a chain", 9, 0, 0, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        const bool mini = c.size < CompoundFileBuilder::kMiniCutoff;
        const std::uint32_t own = 3 + c.rootChain;
        CompoundFileBuilder file(c.shift, own + (mini ? 0 : c.chain));
        file.Directory(1, 1);
        std::vector<std::uint32_t> miniFat;
        for (std::uint32_t i = 0; mini && i < c.chain; ++i) miniFat.push_back(i + 1 < c.chain ? i + 1 : kNone);
        file.MiniFat(2, miniFat);
        if (c.rootChain) file.Chain(3, c.rootChain);
        if (!mini) file.Chain(own, c.chain);
        Entry root{u"Root Entry", 5};
        root.child = 1;
        root.start = c.rootChain ? 3 : kNone;
        root.size = c.rootSize;
        Entry stream{u"Contents", 2};
        stream.start = c.chain == 0 ? kNone : mini ? 0 : own;
        stream.size = c.size;
        stream.sizeHigh = c.sizeHigh;
        file.Put(0, root);
        file.Put(1, stream);
        EXPECT_EQ(c.sound, Sound(file)) << c.what;
    }
}

// Streams that share a chain: each is measured from its own start, also
// where it joins a chain that an earlier stream already measured. Sectors
// of 4096 bytes: 0 FAT, 1 directory; the chain 2, 3, 4, and 5 leading into 3.
TEST(CompoundFileCheck, StreamsSharingAChainAreEachMeasuredFromTheirStart) {
    constexpr std::uint32_t kSector = 4096;
    struct Case {
        const char* what;
        std::vector<std::uint32_t> starts, sizes;
        bool sound;
    } const cases[] = {
        {"each as long as its part of the chain", {2, 3, 5}, {3 * kSector, 2 * kSector, 3 * kSector}, true},
        {"the later ones first", {5, 3, 2}, {3 * kSector, 2 * kSector, 3 * kSector}, true},
        {"one inside the chain claims the whole chain", {2, 3}, {3 * kSector, 3 * kSector}, false},
        {"one joining the chain claims a sector more", {2, 5}, {3 * kSector, 4 * kSector}, false},
        {"one joining the chain measured first claims a sector more", {5, 2}, {3 * kSector, 3 * kSector + 1}, false},
    };
    for (const Case& c : cases) {
        CompoundFileBuilder file(12, 6);
        StreamsOfSizes(file, 1, c.starts, c.sizes);
        file.Chain(2, 3);
        file.Link(5, 3);
        EXPECT_EQ(c.sound, Sound(file)) << c.what;
    }
}

}  // namespace
