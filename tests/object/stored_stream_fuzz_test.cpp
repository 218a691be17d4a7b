// SetParameters on seeded random streams: random bytes, truncated and
// mutated records with blocks, block headers with absurd sizes, damaged
// compound files. Each load answers S_OK; a re-save writes back the block
// that followed the record byte for byte; at the end the module holds no
// reference and its heap no block more than before.
//
// A run uses one fixed seed, so that ctest runs the same streams each time;
// RV_FUZZ_SEED=<n> runs another seed, RV_FUZZ_LONG=1 ten times as many
// streams on a random seed (unless one is given), RV_FUZZ_STREAMS=<n>
// exactly n. The seed is printed first.
#include <ole2.h>
#include <wrl/client.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>

#include "object/integer_text.h"
#include "object/param_fields.h"
#include "object/record_split.h"
#include "support/stored_streams.h"
#include "support/test_support.h"

namespace {

using Microsoft::WRL::ComPtr;
using rvtest::Framed;
using rvtest::Record;

constexpr int kStreams = 20000;
constexpr int kLongRunFactor = 10;
constexpr int kStreamsPerObject = 50;

constexpr unsigned kFixedSeed = 20261225;

bool LongRun() {
    const char* longRun = std::getenv("RV_FUZZ_LONG");
    return longRun && *longRun == '1';
}

unsigned Seed() {
    if (const char* text = std::getenv("RV_FUZZ_SEED")) return unsigned(std::strtoul(text, nullptr, 10));
    if (!LongRun()) return kFixedSeed;
    return unsigned(std::time(nullptr)) ^ unsigned(GetCurrentProcessId() << 16);
}

int Streams() {
    if (const char* text = std::getenv("RV_FUZZ_STREAMS")) return std::atoi(text);
    return LongRun() ? kStreams * kLongRunFactor : kStreams;
}

// The bytes after the record's terminator, or nothing when there is none.
std::string AfterTerminator(const std::string& stream) { return std::string(rv::SplitAtTerminator(stream).rest); }

// Field n (from 1) of the stored text, as the module reads fields. Digits
// and signs are the same bytes in every ANSI code page.
std::wstring Field(const std::string& stream, int n) {
    std::wstring wide;
    for (char c : rv::SplitAtTerminator(stream).text) wide += (unsigned char)c < 0x80 ? wchar_t(c) : L'?';
    return rv::GetString(wide, n);
}

std::size_t FirstDifference(const std::string& a, const std::string& b) {
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    return at;
}

class StreamMaker {
public:
    explicit StreamMaker(unsigned seed) : m_random(seed) {
        m_picture = rvtest::PictureCompoundFile(rvtest::kUnregisteredClass, 16, 12);
        m_valid = Record({"2", "1", "1", "0", ""}) + Framed(m_picture);
    }

    std::string Next() {
        switch (Pick(6)) {
            case 0: return RandomBytes(Pick(64));
            case 1: return m_valid.substr(0, Pick(unsigned(m_valid.size())));
            case 2: return Mutated(m_valid, 1 + Pick(8));
            case 3: return RandomRecord() + rvtest::BlockHeader(Header(), Pick(6), AbsurdSize()) + RandomBytes(Pick(32));
            case 4: return Record({"2", "1", "1", "0", ""}) + Framed(DamagedCompoundFile());
            default: return RandomRecord() + (Pick(2) ? Framed(m_picture, Pick(2) ? 1 : 4) : RandomBytes(Pick(40)));
        }
    }

private:
    unsigned Pick(unsigned n) { return n ? unsigned(m_random() % n) : 0; }

    std::string RandomBytes(unsigned n) {
        std::string s(n, '\0');
        for (auto& c : s) c = char(m_random());
        return s;
    }

    std::string Mutated(std::string s, unsigned changes) {
        for (unsigned i = 0; i < changes && !s.empty(); ++i) s[Pick(unsigned(s.size()))] = char(m_random());
        return s;
    }

    std::uint32_t Header() { return Pick(4) ? rvtest::kBlockSignature : std::uint32_t(m_random()); }

    std::uint32_t AbsurdSize() {
        const std::uint32_t sizes[] = {0xFFFFFFFFu, 0xFFFFFFF4u, 0x80000000u, 0x7FFFFFFFu, 1u << 30, 0, 1, 13};
        return sizes[Pick(8)];
    }

    std::string RandomRecord() {
        const char* const values[] = {"2", "1", "0", "", "3", "x", "$1", "0x1", " 1", "-1", "999999999999", "7"};
        std::string record;
        for (unsigned i = 0, n = Pick(8); i < n; ++i) record += std::string(values[Pick(12)]) + '\x17';
        // Mostly a record that says it has content.
        if (Pick(4)) record = std::string("2\x17" "1\x17") + record;
        return record + '\0';
    }

    std::string DamagedCompoundFile() {
        std::string file = m_picture;
        // Sectors of 512 bytes: damage the header, the FAT or the directory.
        const unsigned sector = Pick(unsigned(file.size() / 512));
        for (unsigned i = 0, n = 1 + Pick(16); i < n; ++i) file[sector * 512 + Pick(512)] = char(m_random());
        if (Pick(4) == 0) file.resize(Pick(unsigned(file.size())));
        return file;
    }

    std::mt19937 m_random;
    std::string m_picture;
    std::string m_valid;
};

class StoredStreamFuzz : public rvtest::OleModuleTest {};

TEST_F(StoredStreamFuzz, EveryStreamLoadsAndItsBlockIsWrittenBack) {
    const unsigned seed = Seed();
    const int streams = Streams();
    std::printf("fuzz seed %u (RV_FUZZ_SEED=%u replays it), %d streams\n", seed, seed, streams);
    std::fflush(stdout);
    StreamMaker maker(seed);

    // The module's lasting allocations (the hidden form that owns every
    // container) are made by a first load and counted in the baseline.
    {
        ComPtr<rv::IRvXObject> first = Module().NewObject();
        ASSERT_TRUE(first);
        ComPtr<IStream> valid = rvtest::StreamOf(
            Record({"2", "1", "1", "0", ""}) + Framed(rvtest::PictureCompoundFile(rvtest::kUnregisteredClass, 4, 4)));
        ASSERT_EQ(S_OK, first->SetParameters(valid.Get()));
    }
    const LONG baseline = rvtest::Counts().liveBlocks;
    int failures = 0;
    ComPtr<rv::IRvXObject> object;
    for (int i = 0; i < streams && failures < 5; ++i) {
        if (i % kStreamsPerObject == 0) object = Module().NewObject();
        ASSERT_TRUE(object);
        const std::string stream = maker.Next();
        ComPtr<IStream> input = rvtest::StreamOf(stream);
        ComPtr<IStream> output = rvtest::StreamOf("");
        const HRESULT loaded = object->SetParameters(input.Get());
        const HRESULT saved = object->GetParameters(output.Get());
        const std::string resaved = rvtest::BytesOf(output.Get());
        const bool provided = rv::IntegerValueOfText(Field(stream, 2)) == 1;
        const std::string block = provided ? AfterTerminator(stream) : std::string();
        // No class here has a server: every block, loaded or kept as bytes,
        // comes back byte for byte.
        if (loaded != S_OK || saved != S_OK || AfterTerminator(resaved) != block) {
            ++failures;
            ADD_FAILURE() << "stream " << i << " of seed " << seed << ": SetParameters " << std::hex << loaded
                          << ", GetParameters " << saved << std::dec << ", block of " << block.size()
                          << " bytes written back as " << AfterTerminator(resaved).size() << ", first difference at "
                          << FirstDifference(block, AfterTerminator(resaved)) << ", aspect "
                          << (block.size() >= 8 ? int(block[4]) : -1);
        }
    }
    object.Reset();
    EXPECT_EQ(S_OK, Module().CanUnloadNow());
    EXPECT_EQ(baseline, rvtest::Counts().liveBlocks) << "heap blocks left behind";
}

}  // namespace
