// The copy-on-write memory of an OLE object's storage: it reads as the bytes
// it was given, changed by every write and resize made on it, while those
// bytes stay as they were; a copy of it can become what it reads through to.
#include "container/copy_on_write_lock_bytes.h"

#include <ole2.h>
#include <wrl/client.h>

#include <random>
#include <string>

#include "support/stored_streams.h"
#include "support/test_support.h"

namespace {

using Microsoft::WRL::ComPtr;
using rv::CopyOnWriteLockBytes;

ComPtr<ILockBytes> MemoryOf(const std::string& bytes) {
    ComPtr<ILockBytes> memory;
    EXPECT_EQ(S_OK, CreateILockBytesOnHGlobal(nullptr, TRUE, &memory));
    ULONG written = 0;
    EXPECT_EQ(S_OK, memory->WriteAt(ULARGE_INTEGER{}, bytes.data(), ULONG(bytes.size()), &written));
    return memory;
}

std::string ContentOf(ILockBytes* bytes) {
    STATSTG stat{};
    EXPECT_EQ(S_OK, bytes->Stat(&stat, STATFLAG_NONAME));
    std::string content(std::size_t(stat.cbSize.QuadPart), '\0');
    ULONG read = 0;
    EXPECT_EQ(S_OK, bytes->ReadAt(ULARGE_INTEGER{}, content.data(), ULONG(content.size()), &read));
    EXPECT_EQ(content.size(), read);
    return content;
}

ULARGE_INTEGER At(std::uint64_t n) {
    ULARGE_INTEGER at;
    at.QuadPart = n;
    return at;
}

// Writes and resizes at random places, pages and page edges included, each
// made on the view and on a plain string: after each the view reads as the
// string, and its base as it was given.
TEST(CopyOnWriteLockBytes, ReadsAsEveryWriteAndResizeLeftItAndNeverWritesItsBase) {
    std::string given(3 * 4096 + 100, '\0');
    for (std::size_t i = 0; i < given.size(); ++i) given[i] = char('a' + i % 23);
    for (unsigned seed = 1; seed <= 20; ++seed) {
        const ComPtr<ILockBytes> base = MemoryOf(given);
        ComPtr<CopyOnWriteLockBytes> view = CopyOnWriteLockBytes::Create(base);
        ASSERT_TRUE(view);
        std::string model = given;
        std::mt19937 random(seed);
        for (int step = 0; step < 60; ++step) {
            const std::size_t place = random() % 5 == 0 ? 4096 * (random() % 5) : random() % (5 * 4096);
            if (random() % 4 == 0) {
                ASSERT_EQ(S_OK, view->SetSize(At(place)));
                model.resize(place, '\0');
            } else {
                const std::string data(random() % 6000, char('A' + step % 26));
                ULONG written = 0;
                ASSERT_EQ(S_OK, view->WriteAt(At(place), data.data(), ULONG(data.size()), &written));
                ASSERT_EQ(data.size(), written);
                if (model.size() < place + data.size()) model.resize(place + data.size(), '\0');
                model.replace(place, data.size(), data);
            }
            ASSERT_TRUE(model == ContentOf(view.Get())) << "seed " << seed << ", step " << step;
        }
        EXPECT_TRUE(given == ContentOf(base.Get())) << "seed " << seed;

        // A copy holds what the view holds; based on it, the view still does.
        ComPtr<ILockBytes> copy;
        ASSERT_EQ(S_OK, view->CopyToNewMemory(&copy));
        EXPECT_TRUE(model == ContentOf(copy.Get())) << "seed " << seed;
        view->Rebase(copy);
        EXPECT_TRUE(model == ContentOf(view.Get())) << "seed " << seed;
    }
}

// What the view is for: a compound file opened on it, written and released,
// leaves the bytes it was opened from as they were.
TEST(CopyOnWriteLockBytes, AStorageOnTheViewLeavesItsFileAsItWas) {
    const rvtest::ScopedOleInitialization ole;
    ASSERT_TRUE(ole.Started());
    const std::string file = rvtest::PictureCompoundFile(rvtest::kUnregisteredClass, 16, 16);
    const ComPtr<ILockBytes> base = MemoryOf(file);
    {
        ComPtr<CopyOnWriteLockBytes> view = CopyOnWriteLockBytes::Create(base);
        ComPtr<IStorage> storage;
        ASSERT_EQ(S_OK, StgOpenStorageOnILockBytes(view.Get(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                                   nullptr, 0, &storage));
        ComPtr<IStream> stream;
        ASSERT_EQ(S_OK, storage->CreateStream(L"CONTENTS", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                              &stream));
        const std::string data(20000, 'x');
        ULONG written = 0;
        ASSERT_EQ(S_OK, stream->Write(data.data(), ULONG(data.size()), &written));
        stream.Reset();
        ASSERT_EQ(S_OK, storage->Commit(STGC_DEFAULT));
        EXPECT_GT(ContentOf(view.Get()).size(), file.size() + data.size());
    }
    EXPECT_TRUE(file == ContentOf(base.Get()));
}

}  // namespace
