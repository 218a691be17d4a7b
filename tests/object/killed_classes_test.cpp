// The lookup of killed classes, on the module's code linked in, with the
// local machine's hive redirected to a scratch key: each change of the keys
// that hold the flags is answered once the recheck time has passed, threads
// share the answers, and a file is answered by the class its name gives. And
// in the prefix's own local machine's hive: the registry view read is the
// process's own.
#include <container/killed_classes.h>

#include <atomic>
#include <thread>
#include <vector>

#include "server/picture_server_fixture.h"
#include "support/scratch_machine_hive.h"
#include "support/system_bitness.h"

namespace {

using rvtest::CompatibilityPlace;
using rvtest::kKillFlag;

// {0B1E5A3C-7D2F-4E61-9A8B-C4D5E6F70812}, {0B1E5A3C-7D2F-4E61-9A8B-C4D5E6F70813}:
// classes no server makes; only their flags matter.
const CLSID kTarget = {0x0b1e5a3c, 0x7d2f, 0x4e61, {0x9a, 0x8b, 0xc4, 0xd5, 0xe6, 0xf7, 0x08, 0x12}};
const CLSID kBystander = {0x0b1e5a3c, 0x7d2f, 0x4e61, {0x9a, 0x8b, 0xc4, 0xd5, 0xe6, 0xf7, 0x08, 0x13}};

// The lookup starts afresh under the scratch hive, as at the module's load,
// and again after it.
class KilledClasses : public servertest::PictureServerTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(hive_.Redirected());
        rv::ForgetKilledClasses();
    }
    void TearDown() override { rv::ForgetKilledClasses(); }

    rvtest::ScratchMachineHive hive_;
};

TEST_F(KilledClasses, EachChangeOfTheKeysIsAnsweredWithinTheRecheckTime) {
    enum class Change { None, Flags, Text, RemoveClass, RemovePlace };
    const struct {
        const char* what;
        Change change;
        DWORD flags;
        bool killed;
    } steps[] = {
        {"no key for the place yet", Change::None, 0, false},
        {"killed once the key is made", Change::Flags, kKillFlag, true},
        {"flags stored as text", Change::Text, 0, false},
        {"killed again", Change::Flags, kKillFlag | 0x1, true},
        {"the place's key removed", Change::RemovePlace, 0, false},
        {"made again, killed", Change::Flags, kKillFlag, true},
        {"the class's key removed", Change::RemoveClass, 0, false},
        {"the emptied place's key removed", Change::RemovePlace, 0, false},
        {"made again once more, killed", Change::Flags, kKillFlag, true},
        {"allowed", Change::Flags, 0x1, false},
    };
    for (CompatibilityPlace place : rvtest::kCompatibilityPlaces) {
        for (const auto& step : steps) {
            SCOPED_TRACE(testing::Message() << rvtest::PlaceName(place) << ": " << step.what);
            switch (step.change) {
                case Change::None: break;
                case Change::Flags: ASSERT_EQ(ERROR_SUCCESS, hive_.SetFlags(place, kTarget, step.flags)); break;
                case Change::Text: ASSERT_EQ(ERROR_SUCCESS, hive_.SetFlagsText(place, kTarget, L"1024")); break;
                case Change::RemoveClass: ASSERT_EQ(ERROR_SUCCESS, hive_.RemoveClass(place, kTarget)); break;
                case Change::RemovePlace: ASSERT_EQ(ERROR_SUCCESS, hive_.RemovePlace(place)); break;
            }
            EXPECT_EQ(step.killed, rv::IsClassKilled(kTarget));
            EXPECT_EQ(step.killed, rv::IsClassKilled(kTarget)) << "asked again";
            EXPECT_FALSE(rv::IsClassKilled(kBystander));
        }
        ASSERT_EQ(ERROR_SUCCESS, hive_.RemovePlace(place));
    }
}

// Threads asking at once while the flags change: no answer for one class is
// ever given for another, and once the changes stop every thread has the
// last answer.
TEST_F(KilledClasses, ThreadsShareTheAnswers) {
    constexpr int kThreads = 4;
    std::atomic<bool> changing{true};
    std::atomic<int> bystanderKilled{0};
    std::atomic<int> lastAnswers{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            while (changing.load()) {
                rv::IsClassKilled(kTarget);
                if (rv::IsClassKilled(kBystander)) ++bystanderKilled;
            }
            if (rv::IsClassKilled(kTarget)) ++lastAnswers;
        });
    }
    for (int change = 0; change < 200; ++change) {
        ASSERT_EQ(ERROR_SUCCESS, hive_.SetFlagsUnseen(CompatibilityPlace::InternetExplorer, kTarget,
                                                      change % 2 ? 0 : kKillFlag));
        Sleep(0);
    }
    ASSERT_EQ(ERROR_SUCCESS, hive_.SetFlags(CompatibilityPlace::InternetExplorer, kTarget, kKillFlag));
    changing = false;
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(0, bystanderKilled.load());
    EXPECT_EQ(kThreads, lastAnswers.load());
}

// A file is answered by the class GetClassFile finds for it: the picture
// server's for pictures, none for a file of no registered kind.
TEST_F(KilledClasses, AFileIsAnsweredByTheClassItsNameGives) {
    servertest::ScratchFolder scratch;
    const std::wstring unknown = scratch.File(L"notes.rvtestunknown");
    HANDLE file = CreateFileW(unknown.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    WriteFile(file, "notes", 5, &written, nullptr);
    CloseHandle(file);

    ASSERT_EQ(ERROR_SUCCESS,
              hive_.SetFlags(CompatibilityPlace::Office, picture_server::kClsidPicture, kKillFlag));
    const struct {
        const char* what;
        std::wstring file;
        bool killed;
    } cases[] = {
        {"bitmap", servertest::DataFile(L"quadrants.bmp"), true},
        {"PNG", servertest::DataFile(L"quadrants.png"), true},
        {"a file of no registered kind", unknown, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.killed, rv::IsFileClassKilled(c.file.c_str())) << c.what;
    }
    EXPECT_FALSE(rv::IsFileClassKilled(nullptr));

    ASSERT_EQ(ERROR_SUCCESS, hive_.SetFlags(CompatibilityPlace::Office, picture_server::kClsidPicture, 0));
    EXPECT_FALSE(rv::IsFileClassKilled(servertest::DataFile(L"quadrants.bmp").c_str())) << "allowed again";
}

// The flags are read in the registry view of the process's own bitness, as
// the system reads them for it: on a 64-bit machine a 32-bit process's
// SOFTWARE is the 32-bit view (Wow6432Node), a 64-bit process's the 64-bit
// one, so a class killed for 32-bit programs only is killed for the 32-bit
// module only. Written in the real local machine's hive of the test prefix,
// in volatile keys of a class no server makes.
class KilledClassesInTheMachineHive : public ::testing::Test {
protected:
    static constexpr REGSAM kOwnView = sizeof(void*) == 8 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
    static constexpr REGSAM kOtherView = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;

    void SetUp() override {
        if (!rvtest::SystemHasBothBitnesses()) GTEST_SKIP() << "a 32-bit system has one registry view";
        RemoveAll();
        rv::ForgetKilledClasses();
    }
    void TearDown() override {
        RemoveAll();
        rv::ForgetKilledClasses();
    }

    static LSTATUS SetFlags(REGSAM view, CompatibilityPlace place, DWORD flags) {
        rv::UniqueHkey key;
        LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, rvtest::ClassKey(place, kTarget).c_str(), 0, nullptr,
                                         REG_OPTION_VOLATILE, KEY_ALL_ACCESS | view, nullptr, key.Put(), nullptr);
        if (status == ERROR_SUCCESS)
            status = RegSetValueExW(key.Get(), L"Compatibility Flags", 0, REG_DWORD,
                                    reinterpret_cast<const BYTE*>(&flags), sizeof flags);
        return status;
    }

    static bool ClassKeyIn(REGSAM view, CompatibilityPlace place) {
        rv::UniqueHkey key;
        return RegOpenKeyExW(HKEY_LOCAL_MACHINE, rvtest::ClassKey(place, kTarget).c_str(), 0, KEY_READ | view,
                             key.Put()) == ERROR_SUCCESS;
    }

    static void RemoveAll() {
        for (CompatibilityPlace place : rvtest::kCompatibilityPlaces)
            for (REGSAM view : {kOwnView, kOtherView})
                RegDeleteKeyExW(HKEY_LOCAL_MACHINE, rvtest::ClassKey(place, kTarget).c_str(), view, 0);
    }
};

TEST_F(KilledClassesInTheMachineHive, TheViewOfTheProcesssBitnessIsRead) {
    const struct {
        const char* what;
        REGSAM view;
        bool killed;
    } cases[] = {
        {"killed in the process's own view", kOwnView, true},
        {"killed in the other view only", kOtherView, false},
    };
    for (CompatibilityPlace place : rvtest::kCompatibilityPlaces) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << rvtest::PlaceName(place) << ": " << c.what);
            RemoveAll();
            ASSERT_EQ(ERROR_SUCCESS, SetFlags(c.view, place, kKillFlag));
            ASSERT_EQ(c.view == kOwnView, ClassKeyIn(kOwnView, place))
                << "the two views are one here: this cannot tell them apart";
            rv::ForgetKilledClasses();
            EXPECT_EQ(c.killed, rv::IsClassKilled(kTarget));
            EXPECT_FALSE(rv::IsClassKilled(kBystander));
        }
    }
}

}  // namespace
