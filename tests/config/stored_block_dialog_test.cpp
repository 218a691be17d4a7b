// A stored object of a class without a server here, opened in the
// configuration dialog and confirmed with OK: the next save writes its block
// back byte for byte, whoever wrote the compound file.
#include "config/config_dialog_fixture.h"
#include "support/stored_streams.h"

namespace {

using namespace configtest;
using rvtest::Click;
using rvtest::DialogScript;
using rvtest::Framed;
using rvtest::Record;

TEST_F(ConfigDialogTest, ABlockWithoutAServerIsWrittenBackUnchangedAfterOk) {
    const struct {
        const char* what;
        std::string file;
    } cases[] = {
        {"written by hand", rvtest::HandWrittenCompoundFile(rvtest::kUnregisteredClass)},
        {"saved by OLE", rvtest::PictureCompoundFile(rvtest::kUnregisteredClass, 40, 30)},
    };
    for (const auto& c : cases) {
        const std::string stored = Record({"2", "1", "1", "0", ""}) + Framed(c.file);
        ASSERT_EQ(S_OK, Object().SetParameters(rvtest::StreamOf(stored).Get())) << c.what;
        ASSERT_TRUE(OleObject()) << c.what << ": the block did not load";
        DialogScript script;
        script.On(kConfigCaption, [](HWND dialog) { Click(dialog, IDOK); });
        EXPECT_EQ(S_OK, Edit(script)) << c.what;
        auto out = rvtest::StreamOf("");
        EXPECT_EQ(S_OK, Object().GetParameters(out.Get())) << c.what;
        const std::string saved = rvtest::BytesOf(out.Get());
        EXPECT_EQ(stored.size(), saved.size()) << c.what;
        EXPECT_TRUE(stored == saved) << c.what;
    }
}

}  // namespace
