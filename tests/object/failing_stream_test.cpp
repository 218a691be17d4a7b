// SetParameters and GetParameters on a host stream whose Read, Seek, Stat or
// Write fail or come up short, at each call in turn: no crash, no leak, a
// defined answer, and an object that still saves.
#include <ole2.h>
#include <wrl/client.h>

#include <string>

#include "support/stored_streams.h"
#include "support/test_stream.h"
#include "support/test_support.h"

namespace {

using Microsoft::WRL::ComPtr;
using rvtest::Framed;
using rvtest::Record;
using rvtest::ScriptedStream;

class FailingStream : public rvtest::OleModuleTest {
protected:
    void SetUp() override {
        OleModuleTest::SetUp();
        m_stored = m_record + Framed(rvtest::PictureCompoundFile(rvtest::kUnregisteredClass, 64, 48));
        // The hidden form that owns every container, made once by a first load.
        auto first = Module().NewObject();
        ASSERT_EQ(S_OK, first->SetParameters(rvtest::StreamOf(m_stored).Get()));
    }
    // What an object saves into a sound stream.
    static std::string Saved(rv::IRvXObject* object) {
        auto out = rvtest::StreamOf("");
        EXPECT_EQ(S_OK, object->GetParameters(out.Get()));
        return rvtest::BytesOf(out.Get());
    }

    const std::string m_record = Record({"2", "1", "1", "0", ""});
    std::string m_stored;
};

TEST_F(FailingStream, LoadingAnswersOkWhateverTheStreamDoes) {
    // How many Reads a sound load makes.
    int reads = 0;
    {
        auto object = Module().NewObject();
        auto stream = ScriptedStream::Create(m_stored);
        ASSERT_EQ(S_OK, object->SetParameters(stream.Get()));
        reads = stream->Reads();
        ASSERT_GT(reads, 1);
    }
    const LONG blocks = rvtest::Counts().liveBlocks;
    for (int call = 1; call <= reads + 1; ++call) {
        for (int variant = 0; variant < 3; ++variant) {
            auto object = Module().NewObject();
            auto stream = ScriptedStream::Create(m_stored);
            if (variant == 0) stream->FailReadAt(call);
            if (variant == 1) stream->ShortReadAt(call, 7);
            if (variant == 2) stream->ShortReadAt(call, 0);
            EXPECT_EQ(S_OK, object->SetParameters(stream.Get())) << "read " << call << ", variant " << variant;
            // Whatever was read, the object saves a record of version 2 and,
            // where it read the whole record, after it only bytes the stream
            // gave, where it gave them.
            const std::string saved = Saved(object.Get());
            EXPECT_EQ('2', saved.empty() ? '\0' : saved[0]) << "read " << call << ", variant " << variant;
            if (saved.compare(0, m_record.size(), m_record) == 0) {
                EXPECT_EQ(0, m_stored.compare(0, saved.size(), saved)) << "read " << call << ", variant " << variant;
            }
        }
    }
    struct Case {
        const char* what;
        void (*script)(ScriptedStream&);
    } const cases[] = {
        {"seek to the end fails", [](ScriptedStream& s) { s.FailSeekToEnd(); }},
        {"seek to the start fails", [](ScriptedStream& s) { s.FailSeekToStart(); }},
        {"seek to the end and stat fail", [](ScriptedStream& s) { s.FailSeekToEnd(), s.FailStat(); }},
        {"claims 3 GiB", [](ScriptedStream& s) { s.ClaimSize(3ull << 30); }},
        {"claims less than it holds", [](ScriptedStream& s) { s.ClaimSize(40); }},
        {"claims nothing", [](ScriptedStream& s) { s.ClaimSize(0); }},
    };
    for (const auto& c : cases) {
        auto object = Module().NewObject();
        auto stream = ScriptedStream::Create(m_stored);
        c.script(*stream.Get());
        EXPECT_EQ(S_OK, object->SetParameters(stream.Get())) << c.what;
        Saved(object.Get());
    }
    EXPECT_EQ(blocks, rvtest::Counts().liveBlocks) << "heap blocks left behind";
}

TEST_F(FailingStream, SavingReportsAWriteThatFailsOrComesUpShort) {
    auto object = Module().NewObject();
    ASSERT_EQ(S_OK, object->SetParameters(rvtest::StreamOf(m_stored).Get()));
    const std::string whole = Saved(object.Get());

    // The record and the block's header go in the first Write, the block's
    // compound file in the second: a save stops at the Write that fails or
    // comes up short, and answers a failure.
    const ULONG headSize = ULONG(m_record.size() + 12);
    ASSERT_GT(whole.size(), headSize);
    const ULONG blockSize = ULONG(whole.size() - headSize);
    struct Case {
        const char* what;
        void (*script)(ScriptedStream&, ULONG blockSize);
        int lastWrite;
    } const cases[] = {
        {"every write fails", [](ScriptedStream& s, ULONG) { s.FailWrites(); }, 1},
        {"the block's write fails", [](ScriptedStream& s, ULONG) { s.FailWritesFrom(2); }, 2},
        {"every write takes nothing", [](ScriptedStream& s, ULONG) { s.ShortWrites(0); }, 1},
        {"the first write takes part of the record", [](ScriptedStream& s, ULONG) { s.ShortWriteAt(1, 10); }, 1},
        {"the block's write takes nothing", [](ScriptedStream& s, ULONG) { s.ShortWriteAt(2, 0); }, 2},
        {"the block's write takes all but one byte",
         [](ScriptedStream& s, ULONG size) { s.ShortWriteAt(2, size - 1); }, 2},
    };
    for (const auto& c : cases) {
        auto stream = ScriptedStream::Create();
        c.script(*stream.Get(), blockSize);
        EXPECT_TRUE(FAILED(object->GetParameters(stream.Get()))) << c.what;
        EXPECT_EQ(c.lastWrite, stream->Writes()) << c.what << ": nothing is written after the Write that failed";
        EXPECT_EQ(0, whole.compare(0, stream->Bytes().size(), stream->Bytes())) << c.what;
    }
    // The object is unharmed: it saves what it saved before, in two Writes.
    auto stream = ScriptedStream::Create();
    EXPECT_EQ(S_OK, object->GetParameters(stream.Get()));
    EXPECT_EQ(2, stream->Writes());
    EXPECT_TRUE(whole == stream->Bytes());
}

}  // namespace
