// Out of memory in the operations on an object with content: SetParameters
// with a block, GetParameters, Clone and Show. The first, second, third ...
// allocation of the module's heap fails in turn, until a run completes
// without the failure firing. Each failed run gives the operation's defined
// answer, leaves no block and no reference behind, and the object still saves.
#include <ole2.h>
#include <wrl/client.h>

#include <string>

#include "support/stored_streams.h"
#include "support/test_support.h"

namespace {

using Microsoft::WRL::ComPtr;
using rvtest::Framed;
using rvtest::Record;

constexpr LONG kAllocationLimit = 2000;

struct Operation {
    const char* name;
    HRESULT outOfMemory;  // the answer when one of its allocations fails
    bool allocates;       // it takes blocks of the module's heap at all
    // Makes its one call on `object` inside `inject`.
    HRESULT (*run)(rv::IRvXObject* object, const std::string& stored, ComPtr<rv::IRvXObject>* made);
};

void PrintTo(const Operation& op, std::ostream* os) { *os << op.name; }

HRESULT Load(rv::IRvXObject* object, const std::string& stored, ComPtr<rv::IRvXObject>*) {
    auto stream = rvtest::StreamOf(stored);
    return object->SetParameters(stream.Get());
}

HRESULT Save(rv::IRvXObject* object, const std::string&, ComPtr<rv::IRvXObject>*) {
    auto stream = rvtest::StreamOf("");
    return object->GetParameters(stream.Get());
}

HRESULT CloneIt(rv::IRvXObject* object, const std::string&, ComPtr<rv::IRvXObject>* made) {
    rv::IRvXObject* copy = nullptr;
    const HRESULT hr = object->Clone(&copy);
    if (copy) *made = rvtest::Adopt(copy);
    return hr;
}

HRESULT ShowIt(rv::IRvXObject* object, const std::string&, ComPtr<rv::IRvXObject>*) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 64, 48);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const RECT frame{0, 0, 64, 48};
    const HRESULT hr = object->Show(dc, &frame, 0, nullptr, 0, rv::kDestinationContent, false);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return hr;
}

// Show draws without taking a block of the module's heap.
const Operation kOperations[] = {
    {"SetParametersWithBlock", E_OUTOFMEMORY, true, Load},
    {"GetParameters", E_OUTOFMEMORY, true, Save},
    {"CloneWithContent", E_FAIL, true, CloneIt},
    {"ShowWithContent", S_OK, false, ShowIt},
};

class PersistenceOutOfMemory : public rvtest::OleModuleTest, public ::testing::WithParamInterface<Operation> {
protected:
    void SetUp() override {
        OleModuleTest::SetUp();
        m_stored = Record({"2", "1", "1", "0", ""}) +
                   Framed(rvtest::PictureCompoundFile(rvtest::kUnregisteredClass, 32, 24));
        // The hidden form that owns every container, made once.
        auto first = Module().NewObject();
        ASSERT_EQ(S_OK, first->SetParameters(rvtest::StreamOf(m_stored).Get()));
    }
    std::string m_stored;
};

TEST_P(PersistenceOutOfMemory, EachHeapAllocationFailsInTurn) {
    const Operation& op = GetParam();
    const LONG baseline = rvtest::Counts().liveBlocks;
    int failures = 0;
    for (LONG nth = 1;; ++nth) {
        ASSERT_LT(nth, kAllocationLimit) << "the operation never completes without an injected failure";
        SCOPED_TRACE(::testing::Message() << "allocation " << nth << " fails");
        HRESULT hr = E_UNEXPECTED;
        bool fired = false;
        {
            auto object = Module().NewObject();
            ASSERT_TRUE(object);
            // GetParameters, Clone and Show work on an object that holds content.
            if (op.run != Load) {
                ASSERT_EQ(S_OK, object->SetParameters(rvtest::StreamOf(m_stored).Get()));
            }
            ComPtr<rv::IRvXObject> made;
            {
                rvtest::FailAllocation fail(nth);
                hr = op.run(object.Get(), m_stored, &made);
                fired = fail.Fired();
            }
            if (fired && op.outOfMemory != S_OK) {
                EXPECT_TRUE(hr == S_OK || hr == op.outOfMemory) << std::hex << hr;
                if (hr != S_OK) {
                    EXPECT_FALSE(made) << "a copy handed out on failure";
                }
            }
            // The object is still usable: it saves.
            auto out = rvtest::StreamOf("");
            EXPECT_EQ(S_OK, object->GetParameters(out.Get()));
            if (made) {
                auto copyOut = rvtest::StreamOf("");
                EXPECT_EQ(S_OK, made->GetParameters(copyOut.Get()));
            }
        }
        EXPECT_EQ(baseline, rvtest::Counts().liveBlocks) << "blocks leaked";
        EXPECT_EQ(S_OK, Module().CanUnloadNow()) << "references left behind";
        if (HasFailure()) return;
        if (!fired) {
            EXPECT_EQ(S_OK, hr);
            break;
        }
        ++failures;
    }
    if (op.allocates) {
        EXPECT_GT(failures, 0) << "no allocation failed";
    } else {
        EXPECT_EQ(0, failures) << "the operation allocates where it has no need to";
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, PersistenceOutOfMemory, ::testing::ValuesIn(kOperations),
                         [](const ::testing::TestParamInfo<Operation>& info) { return std::string(info.param.name); });

}  // namespace
