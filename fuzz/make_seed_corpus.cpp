// Writes the seed corpus of every fuzz target into <folder>/<target>/: small
// real inputs, built here by the same rules the module reads them by, so
// that the fuzzers start from the inside of each parser rather than from its
// first refusal.
//
//   make_seed_corpus <folder>
//
// The compound files are laid out as a storage writes a small object, by
// the test suite's CompoundFileBuilder: the header, a FAT sector, a
// directory sector, a mini FAT sector, the mini stream and one stream of its
// own sectors, with two streams under the root (one small enough for the
// mini stream, one not).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "object/block_header.h"
#include "object/compound_file_check.h"
#include "support/compound_file_builder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using rvtest::CompoundFileBuilder;

// A compound file of sectors of 1 << shift bytes (9: version 3, 12: version 4).
Bytes CompoundFile(unsigned shift) {
    const std::size_t sectorSize = std::size_t(1) << shift;
    constexpr std::uint32_t kMiniSector = 64, smallSize = 100, largeSize = CompoundFileBuilder::kMiniCutoff;
    const std::uint32_t largeSectors = std::uint32_t((largeSize + sectorSize - 1) / sectorSize);
    // Sectors: 0 FAT, 1 directory, 2 mini FAT, 3 mini stream, 4... the large stream.
    CompoundFileBuilder file(shift, 4 + largeSectors);
    file.Directory(1, 1);
    file.MiniFat(2, {1, CompoundFileBuilder::kEndOfChain});  // the small stream: mini sectors 0 and 1
    file.Chain(3, 1);
    file.Chain(4, largeSectors);

    CompoundFileBuilder::Entry root{u"Root Entry", 5};
    root.child = 1;
    root.start = 3;
    root.size = 2 * kMiniSector;
    const std::uint8_t rootClass[16] = {0x52, 0x56, 0x53, 0x61, 0x6D, 0x70, 0x6C, 0x65,
                                        0x50, 0x69, 0x63, 0x74, 0x75, 0x72, 0x65, 0x31};
    std::memcpy(root.classId, rootClass, sizeof rootClass);
    CompoundFileBuilder::Entry small{u"PictureFile", 2};
    small.right = 2;
    small.start = 0;
    small.size = smallSize;
    CompoundFileBuilder::Entry large{u"PictureSource", 2};
    large.start = 4;
    large.size = largeSize;
    file.Put(0, root);
    file.Put(1, small);
    file.Put(2, large);
    for (std::uint32_t i = 0; i < smallSize; ++i) file.Sector(3)[i] = std::uint8_t('a' + i % 26);
    for (std::uint32_t i = 0; i < largeSize; ++i) file.Sector(4)[i] = std::uint8_t(i * 7);
    return file.Bytes();
}

Bytes Framed(const Bytes& file, std::uint32_t aspect, std::uint32_t claimedSize) {
    Bytes b(rv::kBlockHeaderSize);
    rv::WriteBlockHeader({rv::kBlockSignature, aspect, claimedSize}, b.data());
    b.insert(b.end(), file.begin(), file.end());
    return b;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bool Write(const std::filesystem::path& folder, const std::string& name, const Bytes& bytes) {
    std::filesystem::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seed_corpus <folder>\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    const Bytes v3 = CompoundFile(9), v4 = CompoundFile(12);
    // A seed the check refuses would start the fuzzer outside the parser.
    for (const Bytes* file : {&v3, &v4}) {
        if (!rv::CompoundFileIsSound(file->data(), file->size())) {
            std::fprintf(stderr, "make_seed_corpus: a seed compound file is not sound\n");
            return 1;
        }
    }
    const std::uint32_t v3Size = std::uint32_t(v3.size());
    const Bytes record = Text(std::string("2\x17" "1\x17" "1\x17" "0\x17" "\x17", 10) + '\0');
    const Bytes oldRecord = Text(std::string("1\x17" "1\x17" "0\x17", 6) + '\0');
    bool ok = true;

    ok &= Write(out / "compound_file", "version3", v3);
    ok &= Write(out / "compound_file", "version4", v4);

    // block_header: a leading 0 takes `available` from the bytes, a 1 from
    // the 8 bytes after it.
    const Bytes fromBytes{0}, claimed{1, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    ok &= Write(out / "block_header", "framed", Concat(fromBytes, Framed(v3, 1, v3Size)));
    ok &= Write(out / "block_header", "size_beyond_data", Concat(fromBytes, Framed(v3, 1, v3Size + 1)));
    ok &= Write(out / "block_header", "stream_claims_more", Concat(claimed, Framed({}, 4, 0xFFFFFFF4u)));
    ok &= Write(out / "block_header", "short", Concat(fromBytes, Bytes{0x42, 0x44, 0x4F, 0x43, 1}));

    ok &= Write(out / "record_split", "record_and_block", Concat(record, Framed(v3, 1, v3Size)));
    ok &= Write(out / "record_split", "version1_record", oldRecord);
    ok &= Write(out / "record_split", "no_terminator", Text("2\x17" "0\x17" "1\x17" "1\x17" "C:\\a.bmp\x17"));

    const char* const integers[] = {"1", "-2147483648", "2147483648", "$FFFFFFFF", "0x7fffffff", " \t+12abc", "-$10"};
    for (int i = 0; i < 7; ++i) ok &= Write(out / "integer_text", "text" + std::to_string(i), Text(integers[i]));

    if (!ok) {
        std::fprintf(stderr, "make_seed_corpus: cannot write into %s\n", out.c_str());
        return 1;
    }
    return 0;
}
