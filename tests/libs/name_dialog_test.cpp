// The controls library's file name dialog over the system's open-file dialog
// (comdlg32), answered from inside its own message loop as a user would: the
// preset name, the filter list, the chosen path, cancelling, and the current
// directory left alone.
#include <zadi20.h>

#include <string>
#include <vector>

#include "windowing/windowing_test_support.h"
#include "support/dialog_driver.h"

namespace {

using rvtest::ComboEntries;
using rvtest::ControlText;
using rvtest::DialogScript;
using rvtest::PostClick;
using rvtest::TypeInto;

constexpr wchar_t kTitle[] = L"Pick a picture";
constexpr wchar_t kFilter[] = L"Pictures (*.bmp)|*.bmp|All files (*.*)|*.*";
constexpr INT32 kChars = 1024;

// IDs of the system's open-file dialog: the file name field (a combo box in
// the explorer-style dialog, an edit field in others) and the file types.
constexpr int kNameCombo = 0x47C;  // cmb13
constexpr int kNameEdit = 0x480;   // edt1
constexpr int kTypeCombo = 0x470;  // cmb1

int NameField(HWND dialog) { return GetDlgItem(dialog, kNameCombo) ? kNameCombo : kNameEdit; }

std::wstring CurrentDirectory() {
    wchar_t path[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, path);
    return path;
}

// A folder of the test's own with one picture file in it, removed at the end.
class NameDialogTest : public fwtest::WindowingTest {
protected:
    void SetUp() override {
        WindowingTest::SetUp();
        if (IsSkipped()) return;
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        folder_ = std::wstring(temp) + L"rv_name_dialog_" + std::to_wstring(GetCurrentProcessId());
        ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr));
        file_ = folder_ + L"\\chart.bmp";
        HANDLE h = CreateFileW(file_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        CloseHandle(h);
        before_ = CurrentDirectory();
    }
    void TearDown() override {
        DeleteFileW(file_.c_str());
        RemoveDirectoryW(folder_.c_str());
        WindowingTest::TearDown();
    }

    BOOL Run(std::vector<wchar_t>& buffer, INT32 chars = kChars) {
        return CtlGetNameDlgW(owner_.Get(), kTitle, 0, L"", nullptr, 0, kFilter, L"", 0, 0x02000000, buffer.data(),
                              chars);
    }
    static std::vector<wchar_t> Buffer(const std::wstring& preset) {
        std::vector<wchar_t> buffer(kChars + 1, L'\0');
        preset.copy(buffer.data(), preset.size());
        return buffer;
    }

    fwtest::PlainWindow owner_{WS_OVERLAPPED};
    std::wstring folder_, file_, before_;
};

TEST_F(NameDialogTest, ShowsThePresetNameAndReturnsTheChosenPath) {
    std::wstring presetSeen;
    std::vector<std::wstring> typesSeen;
    DialogScript script;
    script.On(kTitle, [&](HWND dialog) {
        presetSeen = ControlText(dialog, NameField(dialog));
        typesSeen = ComboEntries(GetDlgItem(dialog, kTypeCombo));
        TypeInto(dialog, NameField(dialog), file_);
        PostClick(dialog, IDOK);
    });
    auto buffer = Buffer(L"*.bmp");
    EXPECT_TRUE(Run(buffer));
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(L"*.bmp", presetSeen);
    EXPECT_EQ((std::vector<std::wstring>{L"Pictures (*.bmp)", L"All files (*.*)"}), typesSeen);
    EXPECT_EQ(0, lstrcmpiW(file_.c_str(), buffer.data()));
    EXPECT_EQ(before_, CurrentDirectory()) << "the dialog moved the current directory";
}

TEST_F(NameDialogTest, CancelAnswersZeroAndKeepsThePresetName) {
    DialogScript script;
    script.On(kTitle, [&](HWND dialog) {
        TypeInto(dialog, NameField(dialog), file_);
        PostClick(dialog, IDCANCEL);
    });
    auto buffer = Buffer(L"C:\\Data\\chart.xls");
    EXPECT_FALSE(Run(buffer));
    EXPECT_TRUE(script.Finished());
    EXPECT_STREQ(L"C:\\Data\\chart.xls", buffer.data());
}

TEST_F(NameDialogTest, APathLongerThanTheBufferIsNotChosen) {
    const INT32 shortChars = INT32(file_.size()) - 1;
    DialogScript script;
    script.On(kTitle, [&](HWND dialog) {
        TypeInto(dialog, NameField(dialog), file_);
        PostClick(dialog, IDOK);
    });
    auto buffer = Buffer(L"x.bmp");
    buffer[shortChars + 1] = L'#';  // one past the room the call was given
    EXPECT_FALSE(Run(buffer, shortChars));
    EXPECT_TRUE(script.Finished());
    EXPECT_STREQ(L"x.bmp", buffer.data());
    EXPECT_EQ(L'#', buffer[shortChars + 1]);
}

TEST_F(NameDialogTest, NoBufferAnswersZeroWithoutADialog) {
    DialogScript script;
    script.On(kTitle, [](HWND dialog) { PostClick(dialog, IDCANCEL); });
    std::vector<wchar_t> buffer(4, L'\0');
    EXPECT_FALSE(CtlGetNameDlgW(owner_.Get(), kTitle, 0, L"", nullptr, 0, kFilter, L"", 0, 0, nullptr, kChars));
    EXPECT_FALSE(CtlGetNameDlgW(owner_.Get(), kTitle, 0, L"", nullptr, 0, kFilter, L"", 0, 0, buffer.data(), 0));
    EXPECT_EQ(0u, script.StepsRun());
}

TEST(ControlSupport, IsAHarmlessNoOp) {
    RVTEST_SKIP_WITHOUT_DISPLAY();
    fwtest::PlainWindow dialog{WS_OVERLAPPED};
    const std::wstring before = rvtest::WindowText(dialog.Get());
    EXPECT_TRUE(CtlAddCtlSupportAlike(dialog.Get(), nullptr, 0));
    EXPECT_TRUE(CtlAddCtlSupportAlike(nullptr, nullptr, 0));
    EXPECT_EQ(before, rvtest::WindowText(dialog.Get()));
    EXPECT_TRUE(IsWindow(dialog.Get()));
}

}  // namespace
