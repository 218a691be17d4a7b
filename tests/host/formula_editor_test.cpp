// The host's formula editor (fnRvDlgEditLineExW of the engine stand-in): its
// real dialog answered from inside its message loop, and the scripted answers
// the module's tests use, with the arguments of the call as they arrived.
#include "engine/formula_editor.h"

#include <string>
#include <vector>

#include "windowing/windowing_test_support.h"
#include "support/dialog_driver.h"

namespace {

using Microsoft::WRL::ComPtr;
using rvhost::FormulaEditorMode;
using rvhost::HostEngine;
using rvtest::ControlText;
using rvtest::DialogScript;
using rvtest::PostClick;
using rvtest::TypeInto;

// The same text goes to the editor as its title and to DialogScript::On as the key of the step, so
// a script and the call it answers have to share this constant.
constexpr wchar_t kTitle[] = L"File name formula";
constexpr rv::RVJOB kJob = 9;
constexpr INT32 kEditorStyle = 0x10000000;

class FormulaEditorTest : public fwtest::WindowingTest {
protected:
    void SetUp() override {
        WindowingTest::SetUp();
        if (IsSkipped()) return;
        engine_ = HostEngine::Create();
        engine_->Offer(rvhost::HostInterface::Rv20);
        ASSERT_EQ(S_OK, engine_->QueryInterface(__uuidof(rv::IRV20), &api_));
    }

    // Calls the editor with a buffer of `capacity` characters holding `text`;
    // the buffer as it came back.
    std::wstring Edit(const std::wstring& text, INT32 capacity, HRESULT expected,
                      rv::scRvDlgEditLineExParams12a* params = nullptr) {
        // One element more than the editor is told about: with a capacity of 8 the vector has 9,
        // and index 8 keeps its '#' unless the editor writes too far. The text has to be shorter
        // than the capacity, or its terminator would land on that guard element.
        std::vector<wchar_t> buffer(size_t(capacity) + 1, L'#');
        text.copy(buffer.data(), text.size());
        buffer[text.size()] = L'\0';
        EXPECT_EQ(expected, api_->fnRvDlgEditLineExW(kJob, owner_.Get(), buffer.data(), capacity, kEditorStyle,
                                                     kTitle, rv::kRvTrue, params));
        EXPECT_EQ(L'#', buffer[size_t(capacity)]) << "written past the buffer";
        return buffer.data();
    }

    ComPtr<HostEngine> engine_;
    ComPtr<rv::IRV20> api_;
    fwtest::PlainWindow owner_{WS_OVERLAPPED};
};

TEST_F(FormulaEditorTest, DialogShowsTheTextAndOkTakesWhatWasTyped) {
    std::wstring shown;
    DialogScript script;
    script.On(kTitle, [&](HWND dialog) {
        shown = ControlText(dialog, rvhost::kFormulaEditorField);
        TypeInto(dialog, rvhost::kFormulaEditorField, L"Orders.Picture & \".bmp\"");
        PostClick(dialog, IDOK);
    });
    EXPECT_EQ(L"Orders.Picture & \".bmp\"", Edit(L"Orders.Picture", 64, S_OK));
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(L"Orders.Picture", shown);
}

TEST_F(FormulaEditorTest, DialogCancelAndCloseBoxLeaveTheText) {
    const struct {
        const char* name;
        void (*act)(HWND dialog);
    } cases[] = {
        {"Cancel", [](HWND dialog) { PostClick(dialog, IDCANCEL); }},
        {"close box", [](HWND dialog) { rvtest::CloseBox(dialog); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DialogScript script;
        script.On(kTitle, [&](HWND dialog) {
            TypeInto(dialog, rvhost::kFormulaEditorField, L"something else");
            c.act(dialog);
        });
        EXPECT_EQ(L"Orders.Picture", Edit(L"Orders.Picture", 64, S_FALSE));
        EXPECT_TRUE(script.Finished());
    }
}

TEST_F(FormulaEditorTest, DialogTakesNoMoreThanTheBufferHolds) {
    DialogScript script;
    script.On(kTitle, [&](HWND dialog) {
        TypeInto(dialog, rvhost::kFormulaEditorField, L"0123456789");
        PostClick(dialog, IDOK);
    });
    EXPECT_EQ(L"0123456", Edit(L"", 8, S_OK));
    EXPECT_TRUE(script.Finished());
}

TEST_F(FormulaEditorTest, ScriptedAnswersAndTheArgumentsAsTheyArrived) {
    const wchar_t tables[] = L"";
    rv::scRvDlgEditLineExParams12a params{sizeof params, 0, 0, tables, 0x80000000u};
    engine_->SetFormulaEditor(FormulaEditorMode::Answer, L"\"C:\\pictures\\new.bmp\"");
    EXPECT_EQ(L"\"C:\\pictures\\new.bmp\"", Edit(L"old", 64, S_OK, &params));
    EXPECT_EQ(L"\"C:\\pic", Edit(L"old", 8, S_OK, &params)) << "cut to the buffer";

    // Describes the latest call, so maxChars is 8 and not 64. Edit's buffer is gone by now, yet
    // text still tells what it held before the answer was written.
    const auto& call = engine_->LastFormulaEditorCall();
    EXPECT_EQ(kJob, call.job);
    EXPECT_EQ(owner_.Get(), call.parent);
    EXPECT_EQ(L"old", call.text);
    EXPECT_EQ(8, call.maxChars);
    EXPECT_EQ(UINT32(kEditorStyle), call.style);
    EXPECT_EQ(kTitle, call.title);
    EXPECT_EQ(rv::kRvTrue, call.placement);
    ASSERT_TRUE(call.hasParams);
    // The pointer is the one field that grows, from 4 to 8 bytes, beside 16 bytes of other fields:
    // 20 becomes 24. Padding for natural 8-byte alignment would make it 32.
    EXPECT_EQ(sizeof(void*) == 4 ? 20 : 24, call.params._nSize) << "the record's size in this process";
    EXPECT_EQ(0x80000000u, call.params._nFlags);
    EXPECT_TRUE(call.hasAllowedSourceTables);
    EXPECT_EQ(L"", call.allowedSourceTables);

    engine_->SetFormulaEditor(FormulaEditorMode::Cancel);
    EXPECT_EQ(L"old", Edit(L"old", 64, S_FALSE));
    EXPECT_EQ(3, engine_->Calls(rvhost::HostCall::DlgEditLine));
}

TEST_F(FormulaEditorTest, NoBufferIsRefusedWithoutADialog) {
    DialogScript script;
    script.On(kTitle, [](HWND dialog) { PostClick(dialog, IDCANCEL); });
    wchar_t text[4] = L"abc";
    EXPECT_EQ(E_POINTER, api_->fnRvDlgEditLineExW(kJob, nullptr, nullptr, 64, 0, kTitle, 0, nullptr));
    EXPECT_EQ(E_INVALIDARG, api_->fnRvDlgEditLineExW(kJob, nullptr, text, 0, 0, kTitle, 0, nullptr));
    EXPECT_EQ(0u, script.StepsRun());
    EXPECT_STREQ(L"abc", text);
}

}  // namespace
