// A stored object whose content is a file (ctFile), with the picture server
// registered: loaded while the file is missing it keeps its stored snapshot;
// loaded while the file is there it is made anew from the file. A file name
// with characters the code page lacks never names another file once stored.
#include "container/hidden_form.h"
#include "object/report_object.h"
#include <ole2.h>
#include <wrl/client.h>

#include <string>

#include "common/text_conversions.h"
#include "server/picture_server_fixture.h"
#include "support/counting_factory.h"
#include "support/stored_streams.h"

namespace {

using Microsoft::WRL::ComPtr;
using servertest::DataFile;
using servertest::ScratchFolder;
using servertest::ServerDll;

std::string BlockOf(const std::string& stream) { return stream.substr(stream.find('\0') + 1); }

class FileContent : public rvtest::OleModuleTest {
protected:
    void SetUp() override {
        OleModuleTest::SetUp();
        ASSERT_EQ(S_OK, server.Register());
    }
    void TearDown() override {
        server.Unregister();
        OleModuleTest::TearDown();
    }

    // What an object saves after loading `stored`.
    std::string Resaved(const std::string& stored) {
        auto object = Module().NewObject();
        EXPECT_EQ(S_OK, object->SetParameters(rvtest::StreamOf(stored).Get()));
        auto out = rvtest::StreamOf("");
        EXPECT_EQ(S_OK, object->GetParameters(out.Get()));
        return rvtest::BytesOf(out.Get());
    }

    ServerDll server;
    ScratchFolder scratch;
};

TEST_F(FileContent, SnapshotKeptWhileTheFileIsMissingAndRemadeWhenItIsThere) {
    const std::wstring picture = scratch.File(L"picture.png");
    ASSERT_TRUE(CopyFileW(DataFile(L"quadrants.png").c_str(), picture.c_str(), FALSE));
    // The host's record for a file, and what the object stores for it.
    const std::string record = rvtest::Record({"2", "0", "1", "1", rv::ToAnsi(picture)});
    const std::string stored = Resaved(record);
    ASSERT_EQ(rvtest::Record({"2", "1", "1", "1", rv::ToAnsi(picture)}), stored.substr(0, stored.find('\0') + 1));
    ASSERT_GT(BlockOf(stored).size(), 12u) << "no snapshot stored";

    ASSERT_TRUE(DeleteFileW(picture.c_str()));
    const std::string withoutFile = Resaved(stored);
    EXPECT_TRUE(stored == withoutFile) << "the snapshot is written back as it was stored";

    // Another picture under the same name: the object is made from it.
    ASSERT_TRUE(CopyFileW(DataFile(L"quadrants_mirrored.bmp").c_str(), picture.c_str(), FALSE));
    const std::string withFile = Resaved(stored);
    EXPECT_EQ(stored.substr(0, stored.find('\0') + 1), withFile.substr(0, withFile.find('\0') + 1));
    EXPECT_NE(BlockOf(stored), BlockOf(withFile)) << "the object was not made anew from the file";
}

// A stored object of a file that is there is made from the file: its stored
// snapshot is loaded only where the file makes no object (missing, or not a
// picture), never loaded only to be dropped, and never left held besides the
// file's object.
TEST_F(FileContent, TheSnapshotIsLoadedOnlyWhereTheFileMakesNoObject) {
    // {5E0C2A91-4B7D-4F3E-8C1A-9D2B3E4F5A61}: a class of the test's own, counted.
    const CLSID counted = {0x5e0c2a91, 0x4b7d, 0x4f3e, {0x8c, 0x1a, 0x9d, 0x2b, 0x3e, 0x4f, 0x5a, 0x61}};
    rvtest::CountedClass snapshot(counted);
    ASSERT_EQ(S_OK, snapshot.Registered());
    const std::string block = rvtest::Framed(rvtest::ClassOnlyCompoundFile(counted));
    const std::wstring picture = scratch.File(L"there.png");
    const std::wstring notPicture = scratch.File(L"not_a_picture.png");
    ASSERT_TRUE(CopyFileW(DataFile(L"quadrants.png").c_str(), picture.c_str(), FALSE));
    {
        const HANDLE file = CreateFileW(notPicture.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        DWORD written = 0;
        WriteFile(file, "not a picture", 13, &written, nullptr);
        CloseHandle(file);
    }
    const struct {
        const char* what;
        std::wstring file;
        int loads;
    } cases[] = {
        {"the file is there", picture, 0},
        {"the file is missing", scratch.File(L"missing.png"), 1},
        {"the file is not a picture", notPicture, 1},
    };
    for (const auto& c : cases) {
        const int before = snapshot.factory.created;
        const std::string stored = rvtest::Record({"2", "1", "1", "1", rv::ToAnsi(c.file)}) + block;
        auto object = Module().NewObject();
        ASSERT_EQ(S_OK, object->SetParameters(rvtest::StreamOf(stored).Get())) << c.what;
        EXPECT_EQ(c.loads, snapshot.factory.created - before) << c.what << ": loads of the snapshot";
    }
}

// The user chose a file whose name holds the full-width reverse solidus
// U+FF3C, which no file here has. Were it stored as the look-alike "\" (best
// fit, under 1252), the record would name a\..\b.bmp, that is b.bmp, and the
// next load would embed that file instead.
TEST_F(FileContent, AFileNameIsNeverStoredAsTheNameOfAnotherFile) {
    ASSERT_TRUE(CopyFileW(DataFile(L"quadrants.bmp").c_str(), scratch.File(L"b.bmp").c_str(), FALSE));
    const std::wstring chosen = scratch.File(L"a\uFF3C..\uFF3Cb.bmp");

    // The object as the configuration dialog leaves it (the module's code
    // linked in).
    auto object = rvtest::Adopt(static_cast<rv::RvXOleContainerObject*>(rv::RvXOleContainerObject::CreateNew()));
    object->SetContentType(rv::ctFile);
    object->SetStringContent(chosen);
    auto out = rvtest::StreamOf("");
    ASSERT_EQ(S_OK, object->GetParameters(out.Get()));
    object.Reset();
    rv::FreeParentForm();
    const std::string stored = rvtest::BytesOf(out.Get());
    EXPECT_EQ(std::string::npos, stored.find("a\\..\\b.bmp")) << stored;

    const std::string resaved = Resaved(stored);
    EXPECT_TRUE(stored == resaved) << "the next load embedded another file, " << BlockOf(resaved).size()
                                   << " bytes of it";
}

}  // namespace
