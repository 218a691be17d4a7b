// Shared pieces of the test programs: paths beside the test executable, the
// module loaded as the host loads it, and the utility library's counters.
#pragma once

#include <gtest/gtest.h>
#include <nvut20.h>
#include "engine/host_engine.h"
#include "engine/extension_module.h"
#include "support/ole_initialization.h"

#include <optional>
#include <string>

namespace rvtest {

using Microsoft::WRL::ComPtr;

// Takes over a reference the caller already owns, without adding one.
// (MinGW-w64's ComPtr::Attach adds a reference, unlike the Windows SDK's.)
template <class T>
ComPtr<T> Adopt(T* owned) {
    ComPtr<T> holder;
    *holder.GetAddressOf() = owned;
    return holder;
}

// An out value no call of the module may produce, put into an out location
// before a call to see whether the call wrote there. It points at no object
// and is never dereferenced.
inline constexpr INT_PTR kSentinelValue = 0x5E7713E0;

template <class T>
T* Sentinel() {
    return reinterpret_cast<T*>(kSentinelValue);
}

// The reference count of `p`, read from what AddRef and Release answer; also
// checks that the two agree.
ULONG References(IUnknown* p);

// The host job the tests bind report objects to.
inline constexpr rv::RVJOB kJob = 5;

// `file` in the folder of the running test executable.
std::wstring BesideExe(const wchar_t* file);

// Whether this process can make windows: under Wine only with an X display.
// Asked once (a failed try is slow).
bool HasDisplay();

// Skips the test, saying why, when there is no display to make its windows
// on, instead of failing on a null window.
#define RVTEST_SKIP_WITHOUT_DISPLAY() \
    if (::rvtest::HasDisplay()) {                                                                 \
    } else                                                                                        \
        GTEST_SKIP() << "needs a display: no window can be made (set DISPLAY to an X display)"

// Bytes as hexadecimal pairs ("32 17 00"), for comparisons that print them.
std::string HexBytes(const std::string& bytes);

inline constexpr wchar_t kModuleFile[] = L"nvrv20oc.rvx";
inline constexpr wchar_t kResourceFile[] = L"rvhostres.dll";

UtilTestCounts Counts();

// Makes the n-th allocation from now fail for as long as it lives; switches
// failing off again when it goes.
class FailAllocation {
public:
    explicit FailAllocation(LONG nth) { UtilTestFailAllocation(nth); }
    FailAllocation(const FailAllocation&) = delete;
    FailAllocation& operator=(const FailAllocation&) = delete;
    ~FailAllocation() { UtilTestFailAllocation(0); }
    // True once the failing allocation has happened.
    bool Fired() const { return UtilTestPendingFailure() == 0; }
};

// A fixture that loads the module once for the whole test suite, and checks
// after each test that no reference on any of its objects is left.
class ModuleTest : public ::testing::Test {
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

protected:
    void TearDown() override;
    static rvhost::ExtensionModule& Module();
};

// A ModuleTest with OLE started on the thread for each test, and stopped
// before the check for references left behind.
class OleModuleTest : public ModuleTest {
protected:
    void SetUp() override {
        m_ole.emplace();
        ASSERT_TRUE(m_ole->Started()) << "OleInitialize: " << std::hex << m_ole->Result();
    }
    void TearDown() override {
        m_ole.reset();
        ModuleTest::TearDown();
    }

private:
    std::optional<ScopedOleInitialization> m_ole;
};

}  // namespace rvtest
