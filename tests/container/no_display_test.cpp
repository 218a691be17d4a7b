// Without a display, as under a service or on a build server: no window can
// be made, each try costs milliseconds, and the module must not try for every
// object. The program runs with DISPLAY empty.
#include <windows.h>

#include <string>

#include "container/hidden_form.h"
#include "container/ole_container.h"
#include "support/dib_canvas.h"
#include "support/stored_streams.h"
#include "support/test_support.h"

namespace {

using Microsoft::WRL::ComPtr;

constexpr int kObjects = 100;

// Counts the windows this thread tries to make while it lives (a CBT hook
// sees each try, also one that fails for want of a display).
class WindowTries {
public:
    WindowTries() {
        s_count = 0;
        m_hook = SetWindowsHookExW(WH_CBT, &Hook, nullptr, GetCurrentThreadId());
    }
    WindowTries(const WindowTries&) = delete;
    WindowTries& operator=(const WindowTries&) = delete;
    ~WindowTries() {
        if (m_hook) UnhookWindowsHookEx(m_hook);
    }
    bool Watching() const { return m_hook != nullptr; }
    int Count() const { return s_count; }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
        if (code == HCBT_CREATEWND) ++s_count;
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static int s_count;
    HHOOK m_hook;
};
int WindowTries::s_count = 0;

TEST(NoDisplay, TheHiddenFormTriesForItsWindowOnceNotForEveryContainer) {
    WindowTries tries;
    ASSERT_TRUE(tries.Watching());
    rv::TForm1* form = rv::GetParentForm();
    ASSERT_NE(nullptr, form);
    auto first = form->CreateContainer();
    ASSERT_TRUE(first);
    ASSERT_EQ(nullptr, form->Handle()) << "this test wants no display";
    const int afterFirst = tries.Count();
    EXPECT_GT(afterFirst, 0) << "the first container tried for a window";
    for (int i = 0; i < kObjects; ++i) {
        EXPECT_TRUE(form->CreateContainer());
        EXPECT_EQ(nullptr, form->Handle());
    }
    EXPECT_EQ(afterFirst, tries.Count()) << "windows tried again within " << rv::kHiddenFormRetryMs << " ms";
    first.reset();
    rv::FreeParentForm();
}

class NoDisplayModule : public rvtest::ModuleTest {};

// Report objects load their stored objects and draw them without a window.
TEST_F(NoDisplayModule, ObjectsLoadAndDrawWithoutAWindow) {
    const std::string stream =
        rvtest::Record({"2", "1", "1", "0", ""}) +
        rvtest::Framed(rvtest::PictureCompoundFile(rvtest::kUnregisteredClass, 40, 30));
    WindowTries tries;
    ASSERT_TRUE(tries.Watching());
    int tried = -1;
    for (int i = 0; i < kObjects; ++i) {
        SCOPED_TRACE(testing::Message() << "object " << i);
        ComPtr<rv::IRvXObject> object = Module().NewObject();
        ASSERT_TRUE(object);
        ASSERT_EQ(S_OK, object->SetParameters(rvtest::StreamOf(stream).Get()));
        rvtest::DibCanvas page(40, 30);
        ASSERT_TRUE(page.Valid());
        const RECT frame{0, 0, 40, 30};
        ASSERT_EQ(S_OK, object->Show(page.Dc(), &frame, 0, nullptr, 0, rv::kDestinationContent, false));
        // The stored picture's first band, left in the frame.
        EXPECT_EQ(RGB(0xC0, 0x30, 0x20), page.Pixel(2, 15));
        if (i == 0) tried = tries.Count();
    }
    EXPECT_EQ(tried, tries.Count()) << "windows tried for objects after the first";
}

}  // namespace
