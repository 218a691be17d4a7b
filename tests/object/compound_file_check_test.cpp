// The compound-file check on files laid out by hand: the chains of the
// streams, alone, shared and damaged, and how long a large file takes.
#include <gtest/gtest.h>

#include <chrono>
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

// A root and streams 1..n in a right-leaning sibling line, each of `size`
// bytes starting at its sector; directory in sector `dir`.
void Streams(CompoundFileBuilder& file, std::uint32_t dir, const std::vector<std::uint32_t>& starts,
             std::uint32_t size = CompoundFileBuilder::kMiniCutoff) {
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
        stream.size = size;
        file.Put(i + 1, stream);
    }
}

TEST(CompoundFileCheck, ChainsOfStreams) {
    // Sectors: 0 FAT, 1 directory, 2.. the streams' sectors.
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
        CompoundFileBuilder file(9, 8);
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
// header's list of FAT sectors): each sector's chain is followed once, so
// this takes milliseconds; following each stream's chain anew took tens of
// seconds.
TEST(CompoundFileCheck, ManyStreamsOnOneLongChainTakeTimeInProportionToTheFile) {
    constexpr std::uint32_t kSectors = 56 * 1024;  // 28 MB
    CompoundFileBuilder file(9, kSectors);
    ASSERT_GT(file.DifatSectors(), 0u);
    const std::uint32_t first = file.FirstFreeSector();
    const std::uint32_t dirSectors = (kSectors - first) / 2;
    const std::uint32_t chainStart = first + dirSectors;
    std::vector<std::uint32_t> starts(dirSectors * 4 - 1, chainStart);
    Streams(file, first, starts, 1u << 30);
    file.Chain(chainStart, kSectors - chainStart);

    const auto began = std::chrono::steady_clock::now();
    EXPECT_TRUE(Sound(file));
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2));
}

}  // namespace
