// The lookup of refused classes, on the module's code linked in, with the
// local machine's hive redirected to a scratch key: each change of the keys
// that hold the kill flags is answered once the recheck time has passed,
// threads share the answers, and a file is answered by the class its name
// gives. In the prefix's own local machine's hive: the registry view read is
// the process's own. And with classes registered in the prefix's classes
// root: which classes are OLE object classes, the class OLE would really
// make, and registrations changed after an answer.
#include "container/refused_classes.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <cguid.h>

#include "server/picture_server_fixture.h"
#include "support/registered_test_class.h"
#include "support/scratch_machine_hive.h"
#include "support/system_bitness.h"

namespace {

using rv::ClassRefusal;
using rvtest::CompatibilityPlace;
using rvtest::kKillFlag;
using rvtest::RegisteredTestClass;

bool Killed(REFCLSID clsid) { return rv::RefusalOfClass(clsid) == rv::ClassRefusal::Killed; }
bool FileKilled(const wchar_t* file) { return rv::RefusalOfFileClass(file) == rv::ClassRefusal::Killed; }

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
        rv::ForgetClassRefusals();
    }
    void TearDown() override { rv::ForgetClassRefusals(); }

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
            EXPECT_EQ(step.killed, Killed(kTarget));
            EXPECT_EQ(step.killed, Killed(kTarget)) << "asked again";
            EXPECT_FALSE(Killed(kBystander));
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
                Killed(kTarget);
                if (Killed(kBystander)) ++bystanderKilled;
            }
            if (Killed(kTarget)) ++lastAnswers;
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
        EXPECT_EQ(c.killed, FileKilled(c.file.c_str())) << c.what;
    }
    EXPECT_FALSE(FileKilled(nullptr));

    ASSERT_EQ(ERROR_SUCCESS, hive_.SetFlags(CompatibilityPlace::Office, picture_server::kClsidPicture, 0));
    EXPECT_FALSE(FileKilled(servertest::DataFile(L"quadrants.bmp").c_str())) << "allowed again";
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
        rv::ForgetClassRefusals();
    }
    void TearDown() override {
        RemoveAll();
        rv::ForgetClassRefusals();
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
            rv::ForgetClassRefusals();
            EXPECT_EQ(c.killed, Killed(kTarget));
            EXPECT_FALSE(Killed(kBystander));
        }
    }
}

// {0B1E5A3C-7D2F-4E61-9A8B-C4D5E6F70820} and ...21: classes the tests register.
const CLSID kRegistered = {0x0b1e5a3c, 0x7d2f, 0x4e61, {0x9a, 0x8b, 0xc4, 0xd5, 0xe6, 0xf7, 0x08, 0x20}};
const CLSID kOther = {0x0b1e5a3c, 0x7d2f, 0x4e61, {0x9a, 0x8b, 0xc4, 0xd5, 0xe6, 0xf7, 0x08, 0x21}};
// Classes of the system's own.
const CLSID kFileSystemObject = {0x0d43fe01, 0xf093, 0x11cf, {0x89, 0x40, 0x00, 0xa0, 0xc9, 0x05, 0x42, 0x28}};
const CLSID kPackage = {0xf20da720, 0xc02f, 0x11ce, {0x92, 0x7b, 0x08, 0x00, 0x09, 0x5a, 0xe3, 0x40}};
const CLSID kOle1Package = {0x0003000c, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Whether the class has a server in the registry view of this process.
bool HasInprocServer(REFCLSID clsid) {
    wchar_t guid[40] = {};
    StringFromGUID2(clsid, guid, 40);
    rv::UniqueHkey key;
    return RegOpenKeyExW(HKEY_CLASSES_ROOT, (std::wstring(L"CLSID\\") + guid + L"\\InprocServer32").c_str(), 0,
                         KEY_READ, key.Put()) == ERROR_SUCCESS;
}

using RefusedClasses = KilledClasses;

TEST_F(RefusedClasses, AClassWithAServerIsMadeOnlyWhenItIsAnOleObjectClass) {
    const struct {
        const char* what;
        const wchar_t* server;
        std::initializer_list<const wchar_t*> marks;
        ClassRefusal refusal;
    } cases[] = {
        {"in-process server, no mark", L"InprocServer32", {}, ClassRefusal::NotOleObject},
        {"in-process server, ProgID, type library and icon", L"InprocServer32", {L"ProgID", L"TypeLib", L"DefaultIcon"},
         ClassRefusal::NotOleObject},
        {"in-process handler, no mark", L"InprocHandler32", {}, ClassRefusal::NotOleObject},
        {"local server, no mark", L"LocalServer32", {}, ClassRefusal::NotOleObject},
        {"insertable", L"InprocServer32", {L"Insertable"}, ClassRefusal::None},
        {"an OLE 1 class", L"LocalServer32", {L"Ole1Class"}, ClassRefusal::None},
        {"OLE status bits", L"InprocHandler32", {L"MiscStatus"}, ClassRefusal::None},
        {"OLE verbs", L"LocalServer32", {L"Verb"}, ClassRefusal::None},
        {"an OLE control", L"InprocServer32", {L"Control"}, ClassRefusal::None},
        {"a class key with no server", nullptr, {L"ProgID"}, ClassRefusal::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RegisteredTestClass registered(kRegistered, c.server, c.marks);
        ASSERT_EQ(ERROR_SUCCESS, registered.Status());
        rv::ForgetClassRefusals();
        EXPECT_EQ(c.refusal, rv::RefusalOfClass(kRegistered));
        EXPECT_EQ(c.refusal, rv::RefusalOfClass(kRegistered)) << "asked again";
    }
    rv::ForgetClassRefusals();
    EXPECT_EQ(ClassRefusal::None, rv::RefusalOfClass(kRegistered)) << "no longer registered";
}

// The system's classes: a component that is no OLE object (the scripting
// runtime's file system object), and OLE's own classes: the static pictures
// ole32 makes without any server (registered with ole32 as their server and
// no mark), the packager, and the OLE 1 package treated as the packager.
TEST_F(RefusedClasses, TheSystemsOwnClassesAreAnsweredByWhatTheyAre) {
    const struct {
        const char* what;
        CLSID clsid;
        ClassRefusal refusal;
    } cases[] = {
        {"Scripting.FileSystemObject", kFileSystemObject, ClassRefusal::NotOleObject},
        {"static DIB picture", CLSID_Picture_Dib, ClassRefusal::None},
        {"static metafile picture", CLSID_Picture_Metafile, ClassRefusal::None},
        {"static enhanced metafile picture", CLSID_Picture_EnhMetafile, ClassRefusal::None},
        {"Package", kPackage, ClassRefusal::None},
        {"OLE 1 Package, treated as Package", kOle1Package, ClassRefusal::None},
        {"the sample picture server", picture_server::kClsidPicture, ClassRefusal::None},
    };
    ASSERT_TRUE(HasInprocServer(kFileSystemObject) && HasInprocServer(CLSID_Picture_Dib))
        << "the prefix registers these classes with a server: without one this tells nothing";
    for (const auto& c : cases) EXPECT_EQ(c.refusal, rv::RefusalOfClass(c.clsid)) << c.what;
}

// OLE makes the class a class is treated as: that one is judged, and a kill
// flag on either refuses it.
TEST_F(RefusedClasses, TheClassReallyMadeIsJudged) {
    RegisteredTestClass named(kRegistered, L"InprocServer32", {L"Insertable"});
    RegisteredTestClass made(kOther, L"InprocServer32");
    ASSERT_EQ(ERROR_SUCCESS, named.Status());
    ASSERT_EQ(ERROR_SUCCESS, made.Status());
    ASSERT_EQ(ERROR_SUCCESS, named.TreatAs(kOther));
    rv::ForgetClassRefusals();
    EXPECT_EQ(ClassRefusal::NotOleObject, rv::RefusalOfClass(kRegistered)) << "treated as a class that is no OLE class";

    ASSERT_EQ(ERROR_SUCCESS, made.AddMark(L"MiscStatus"));
    rvtest::WaitOutClassRecheck();
    EXPECT_EQ(ClassRefusal::None, rv::RefusalOfClass(kRegistered)) << "treated as an OLE class";

    ASSERT_EQ(ERROR_SUCCESS, hive_.SetFlags(CompatibilityPlace::Office, kOther, kKillFlag));
    EXPECT_EQ(ClassRefusal::Killed, rv::RefusalOfClass(kRegistered)) << "treated as a killed class";
    ASSERT_EQ(ERROR_SUCCESS, hive_.SetFlags(CompatibilityPlace::Office, kOther, 0));
    ASSERT_EQ(ERROR_SUCCESS, hive_.SetFlags(CompatibilityPlace::Office, kRegistered, kKillFlag));
    EXPECT_EQ(ClassRefusal::Killed, rv::RefusalOfClass(kRegistered)) << "killed itself";
}

// A kept answer goes when the class's registration changes.
TEST_F(RefusedClasses, ARegistrationChangedAfterAnAnswerIsAnsweredAnew) {
    auto registered = std::make_unique<RegisteredTestClass>(kRegistered, L"InprocServer32");
    ASSERT_EQ(ERROR_SUCCESS, registered->Status());
    EXPECT_EQ(ClassRefusal::NotOleObject, rv::RefusalOfClass(kRegistered));
    ASSERT_EQ(ERROR_SUCCESS, registered->AddMark(L"Verb"));
    rvtest::WaitOutClassRecheck();
    EXPECT_EQ(ClassRefusal::None, rv::RefusalOfClass(kRegistered)) << "marked as an OLE class";
    registered.reset();
    rvtest::WaitOutClassRecheck();
    EXPECT_EQ(ClassRefusal::None, rv::RefusalOfClass(kRegistered)) << "unregistered";
    RegisteredTestClass again(kRegistered, L"InprocHandler32");
    ASSERT_EQ(ERROR_SUCCESS, again.Status());
    rvtest::WaitOutClassRecheck();
    EXPECT_EQ(ClassRefusal::NotOleObject, rv::RefusalOfClass(kRegistered)) << "registered again without a mark";
}

// A file is answered by the class its extension gives, registered or not.
TEST_F(RefusedClasses, AFilesClassIsJudgedAsAnyOther) {
    servertest::ScratchFolder scratch;
    const std::wstring file = scratch.File(L"component.rvtestnotole");
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, handle);
    CloseHandle(handle);
    RegisteredTestClass registered(kRegistered, L"InprocServer32");
    ASSERT_EQ(ERROR_SUCCESS, registered.MapExtension(L".rvtestnotole", L"RvTest.NotOle"));
    rv::ForgetClassRefusals();
    EXPECT_EQ(ClassRefusal::NotOleObject, rv::RefusalOfFileClass(file.c_str()));
    EXPECT_EQ(ClassRefusal::None, rv::RefusalOfFileClass(servertest::DataFile(L"quadrants.png").c_str()));
}

// A class's registration is read in the registry view of the process's
// bitness, the view OLE makes the class from: a component registered for the
// other bitness only is no class of this process's at all.
TEST_F(RefusedClasses, TheRegistrationOfTheProcesssBitnessIsRead) {
    if (!rvtest::SystemHasBothBitnesses()) GTEST_SKIP() << "a 32-bit system has one registry view";
    constexpr REGSAM kOwnView = sizeof(void*) == 8 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
    constexpr REGSAM kOtherView = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    wchar_t guid[40] = {};
    StringFromGUID2(kRegistered, guid, 40);
    const std::wstring classKey = std::wstring(L"CLSID\\") + guid;
    const auto removeAll = [&] {
        for (REGSAM view : {kOwnView, kOtherView}) {
            RegDeleteKeyExW(HKEY_CLASSES_ROOT, (classKey + L"\\InprocServer32").c_str(), view, 0);
            RegDeleteKeyExW(HKEY_CLASSES_ROOT, classKey.c_str(), view, 0);
        }
    };
    const struct {
        const char* what;
        REGSAM view;
        ClassRefusal refusal;
    } cases[] = {
        {"registered for the other bitness only", kOtherView, ClassRefusal::None},
        {"registered for this process's bitness", kOwnView, ClassRefusal::NotOleObject},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        removeAll();
        rv::UniqueHkey key;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, (classKey + L"\\InprocServer32").c_str(), 0,
                                                 nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS | c.view, nullptr,
                                                 key.Put(), nullptr));
        ASSERT_EQ(c.view == kOwnView, HasInprocServer(kRegistered))
            << "the two views are one here: this cannot tell them apart";
        rv::ForgetClassRefusals();
        EXPECT_EQ(c.refusal, rv::RefusalOfClass(kRegistered));
    }
    removeAll();
}

}  // namespace
