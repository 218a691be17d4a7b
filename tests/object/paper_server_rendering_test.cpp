// Drawing on paper with the sample picture server: a 600 dpi picture file
// embedded through the server draws at the resolution the file holds, on a
// 600 dpi page and into an enhanced metafile, while the server runs and from
// the stored snapshot after the file and the server are gone. The object
// keeps a picture (a metafile, else a bitmap) in its cache that is saved with
// it, as a container asks; both are checked.
#include "common/text_conversions.h"
#include "object/ole_object_drawing.h"

#include <string>

#include "object/paper_support.h"
#include "server/picture_server_fixture.h"

namespace {

using namespace papertest;
using rv::DrawOleObject;
using rvtest::DibCanvas;
using servertest::ComPtr;

// Where the picture goes on the page at its own size: an inch from the corner.
constexpr RECT kOwnSize{kDpi, kDpi, kDpi + kPictureWidth, kDpi + kPictureHeight};

// `object` drawn on paper at the picture's own size: every pixel on a 600
// dpi page and in an enhanced metafile.
void ExpectFullResolution(IOleObject* object, const std::wstring& png) {
    {
        SCOPED_TRACE("600 dpi page bitmap");
        DibCanvas page(kPageWidth, kPageHeight);
        ASSERT_TRUE(page.Valid());
        EXPECT_EQ(S_OK, DrawOleObject(page.Dc(), object, kOwnSize, true, true));
        EXPECT_TRUE(ShowsEveryPixel(page, {kOwnSize.left, kOwnSize.top}, 1));
        // The picture and its surroundings at full size, where the checks show.
        DibCanvas detail(2 * kPictureWidth, 2 * kPictureHeight);
        BitBlt(detail.Dc(), 0, 0, detail.Width(), detail.Height(), page.Dc(), kOwnSize.left - kPictureWidth / 2,
               kOwnSize.top - kPictureHeight / 2, SRCCOPY);
        std::printf("%s\n", rv::ToUtf8(rendertest::SaveForLooking(detail, png.c_str())).c_str());
    }
    {
        SCOPED_TRACE("enhanced metafile");
        const RECT frame{0, 0, kPictureWidth, kPictureHeight};
        HDC recording = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, recording);
        const HRESULT drawn = DrawOleObject(recording, object, frame, true, true);
        UniqueEnhMetaFile metafile(CloseEnhMetaFile(recording));
        ASSERT_EQ(S_OK, drawn);
        ASSERT_TRUE(metafile);
        EXPECT_TRUE(HoldsThePictureAtFullResolution(metafile.Get(), frame));
    }
}

struct PresentationCase {
    const char* name;
    const wchar_t* png;  // the name's part of the PNGs written
    CLIPFORMAT format;
};

void PrintTo(const PresentationCase& c, std::ostream* out) { *out << c.name; }

class PaperWithTheServer : public servertest::PictureServerTest,
                           public ::testing::WithParamInterface<PresentationCase> {};

TEST_P(PaperWithTheServer, APictureFileDrawsAtItsOwnResolutionAlsoFromTheSnapshotWithoutTheServer) {
    servertest::ScratchFolder scratch;
    const std::wstring file = scratch.File(L"fine_detail_600dpi.bmp");
    {
        rendertest::UniqueGlobal dib = FinePicture();
        ASSERT_TRUE(rendertest::WriteBmpFile(dib.Get(), file));
    }
    const std::wstring name = GetParam().png;
    servertest::Embedded embedded = servertest::EmbedFile(file, OLERENDER_DRAW);
    ASSERT_EQ(S_OK, embedded.hr);
    {
        ComPtr<IOleCache> cache;
        ASSERT_EQ(S_OK, embedded.object.As(&cache));
        FORMATETC format = servertest::PictureFormat(GetParam().format);
        DWORD connection = 0;
        ASSERT_EQ(S_OK, cache->Cache(&format, ADVFCACHE_ONSAVE, &connection));
    }
    {
        SCOPED_TRACE("the server running");
        ExpectFullResolution(embedded.object.Get(), L"paper_server_" + name);
    }
    ASSERT_EQ(S_OK, servertest::SaveObject(embedded.object.Get(), embedded.storage.Get()));
    embedded.object->Close(OLECLOSE_NOSAVE);
    embedded.object.Reset();
    DeleteFileW(file.c_str());

    servertest::Unregistered gone(Server());
    ASSERT_EQ(S_OK, gone.Result());
    HRESULT hr = E_FAIL;
    ComPtr<IOleObject> snapshot = servertest::LoadObject(embedded.storage.Get(), hr);
    ASSERT_EQ(S_OK, hr);
    ComPtr<IPersistFile> server;
    EXPECT_EQ(E_NOINTERFACE, snapshot.As(&server)) << "ole32's default handler, not the server's object";
    SCOPED_TRACE("the stored snapshot, file and server gone");
    ExpectFullResolution(snapshot.Get(), L"paper_snapshot_" + name);
}

INSTANTIATE_TEST_SUITE_P(Presentations, PaperWithTheServer,
                         ::testing::Values(PresentationCase{"metafile", L"metafile", CF_METAFILEPICT},
                                           PresentationCase{"bitmap", L"bitmap", CF_DIB}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
