// Out of memory in the operations a host calls through the module's exports.
// For each operation the first, second, third ... allocation it makes fails in
// turn, until a run completes without the failure firing: once for the
// allocations of the module's private heap, once for those of the system's
// task allocator (the BSTRs handed out). Every failed run must answer with the
// operation's out-of-memory result, hand out nothing and leave no block and no
// reference behind.
#include "common/host_interfaces.h"
#include "object/report_object.h"

#include <ostream>
#include <string>

#include "support/system_allocation.h"
#include "support/test_support.h"

namespace {

using Microsoft::WRL::ComPtr;
using rv::IRvXObject;

// Far more allocations than any of these operations makes: reaching it means
// the operation keeps allocating after every failure.
constexpr LONG kAllocationLimit = 1000;

using rvtest::kJob;
using rvtest::Sentinel;

// What an out location holds after the call.
enum class Out { Null, Untouched, Set };

std::ostream& operator<<(std::ostream& os, Out out) {
    switch (out) {
        case Out::Null: return os << "null";
        case Out::Untouched: return os << "untouched";
        case Out::Set: return os << "set";
    }
    return os;
}

Out Classify(const void* p) {
    if (!p) return Out::Null;
    return p == Sentinel<const void>() ? Out::Untouched : Out::Set;
}

rv::UniqueModule LoadResources() {
    return rv::UniqueModule(LoadLibraryW(rvtest::BesideExe(rvtest::kResourceFile).c_str()));
}

// Where the failing allocation is made.
enum class Allocator { PrivateHeap, System };

// One run of an operation with its n-th allocation failing. The operation
// prepares what it needs, makes its one call through Inject, and hands what the
// call wrote to Adopt, which takes over the reference or string it received.
class Attempt {
public:
    Attempt(const rvhost::ExtensionModule& module, Allocator allocator, LONG nth)
        : module(module), allocator_(allocator), nth_(nth) {}

    const rvhost::ExtensionModule& module;

    // Only allocations made inside `call` count towards the n-th.
    template <class Call>
    HRESULT Inject(Call&& call) {
        if (allocator_ == Allocator::PrivateHeap) {
            rvtest::FailAllocation fail(nth_);
            hr_ = call();
            fired_ = fail.Fired();
        } else {
            rvtest::FailSystemAllocation fail(nth_);
            hr_ = call();
            fired_ = fail.Fired();
        }
        called_ = true;
        return hr_;
    }

    template <class T>
    ComPtr<T> Adopt(T* written) {
        out_ = Classify(written);
        return out_ == Out::Set ? rvtest::Adopt(written) : ComPtr<T>();
    }

    rv::Bstr Adopt(BSTR written) {
        out_ = Classify(written);
        rv::Bstr text;
        if (out_ == Out::Set) *text.Put() = written;
        return text;
    }

    bool Called() const { return called_; }
    bool Fired() const { return fired_; }
    HRESULT Result() const { return hr_; }
    Out Written() const { return out_; }

private:
    Allocator allocator_;
    LONG nth_;
    bool called_ = false;
    bool fired_ = false;
    HRESULT hr_ = E_UNEXPECTED;
    Out out_ = Out::Untouched;
};

struct OomOperation {
    const char* name;
    HRESULT outOfMemory;  // the answer when one of its allocations fails
    Out outOnFailure;     // what its out location holds then
    bool takesHeapBlocks;  // it makes a module object or a string of its own
    bool takesSystemMemory;  // it hands out a BSTR
    void (*run)(Attempt&);
};

void PrintTo(const OomOperation& op, std::ostream* os) { *os << op.name; }

// Options a host sets on an object before copying it.
struct OptionValue {
    INT_PTR option;
    INT_PTR value;
};
constexpr OptionValue kChangedOptions[] = {
    {rv::RvOption::Language, 7},
    {rv::RvOption::Debug, 1},
    {rv::RvOption::CatchWidth, 4},
    {rv::RvOption::Placement, 2},
};

void GetClassFactory(Attempt& a) {
    IClassFactory* written = Sentinel<IClassFactory>();
    a.Inject([&] {
        return a.module.GetClassObject(&rv::CLSID_OleContainerModule, &IID_IClassFactory,
                                       reinterpret_cast<void**>(&written));
    });
    auto factory = a.Adopt(written);
}

void CreateExtension(Attempt& a) {
    auto factory = a.module.Factory();
    ASSERT_TRUE(factory);
    rv::IRvXInterface* written = Sentinel<rv::IRvXInterface>();
    a.Inject([&] {
        return factory->CreateInstance(nullptr, __uuidof(rv::IRvXInterface), reinterpret_cast<void**>(&written));
    });
    auto extension = a.Adopt(written);
}

void GetEnumerator(Attempt& a) {
    auto extension = a.module.Extension();
    ASSERT_TRUE(extension);
    rv::IRvXEnumObjects* written = Sentinel<rv::IRvXEnumObjects>();
    a.Inject([&] { return extension->QueryInterface(__uuidof(rv::IRvXEnumObjects), reinterpret_cast<void**>(&written)); });
    auto enumerator = a.Adopt(written);
}

void NextObject(Attempt& a) {
    auto enumerator = a.module.Enumerator();
    ASSERT_TRUE(enumerator);
    IRvXObject* written = Sentinel<IRvXObject>();
    INT32 done = -1;
    HRESULT hr = a.Inject([&] { return enumerator->Next(1, &written, &done); });
    auto object = a.Adopt(written);
    EXPECT_EQ(SUCCEEDED(hr) ? 1 : 0, done);
    if (FAILED(hr)) {
        // Nothing was delivered, so the enumerator is still armed.
        ComPtr<IRvXObject> retry;
        INT32 again = 0;
        EXPECT_EQ(S_OK, enumerator->Next(1, &retry, &again));
        EXPECT_EQ(1, again);
        EXPECT_TRUE(retry) << "the enumerator does not deliver after a failed Next";
    }
}

void CloneNewObject(Attempt& a) {
    auto object = a.module.NewObject();
    ASSERT_TRUE(object);
    IRvXObject* written = Sentinel<IRvXObject>();
    a.Inject([&] { return object->Clone(&written); });
    if (auto copy = a.Adopt(written)) {
        INT_PTR usable = 0;
        EXPECT_EQ(S_OK, copy->GetOption(rv::RvOption::UsableInCell, &usable));
        EXPECT_EQ(1, usable);
    }
}

void CloneBoundObject(Attempt& a) {
    auto engine = rvhost::HostEngine::Create();
    engine->OfferAll();
    auto sink = rvhost::ObjectSink::Create();
    auto resources = LoadResources();
    ASSERT_TRUE(resources);
    auto object = a.module.NewObject();
    ASSERT_TRUE(object);
    ASSERT_EQ(S_OK, object->SetRVJob(kJob, engine.Get()));
    ASSERT_EQ(S_OK, object->SetNtfySink(sink.Get()));
    for (const auto& [option, value] : kChangedOptions) {
        ASSERT_EQ(S_OK, object->SetOption(option, value));
    }
    ASSERT_EQ(S_OK, object->SetOption(rv::RvOption::ResourceModule, reinterpret_cast<INT_PTR>(resources.Get())));
    const LONG engineReferences = engine->References();
    const LONG sinkReferences = sink->References();

    IRvXObject* written = Sentinel<IRvXObject>();
    a.Inject([&] { return object->Clone(&written); });
    auto copy = a.Adopt(written);
    EXPECT_EQ(engineReferences, engine->References()) << "a copy holds no base interface";
    EXPECT_EQ(sinkReferences, sink->References()) << "a copy holds no notification sink";
    if (copy) {
        rv::Bstr descr;
        EXPECT_EQ(S_OK, copy->GetDescr(descr.Put()));
        EXPECT_NE(0u, descr.Length()) << "the copy lost the resource module";
    }
    copy.Reset();
    object.Reset();
    EXPECT_EQ(1, engine->References());
    EXPECT_EQ(1, sink->References());
}

void GetName(Attempt& a) {
    auto object = a.module.NewObject();
    ASSERT_TRUE(object);
    BSTR written = Sentinel<OLECHAR>();
    a.Inject([&] { return object->GetName(&written); });
    if (auto name = a.Adopt(written); name.Get()) {
        EXPECT_STREQ(L"OLECONT", name.Get());
    }
}

void GetDescr(Attempt& a) {
    auto resources = LoadResources();
    ASSERT_TRUE(resources);
    auto object = a.module.NewObject();
    ASSERT_TRUE(object);
    ASSERT_EQ(S_OK, object->SetOption(rv::RvOption::ResourceModule, reinterpret_cast<INT_PTR>(resources.Get())));
    BSTR written = Sentinel<OLECHAR>();
    a.Inject([&] { return object->GetDescr(&written); });
    if (auto descr = a.Adopt(written); descr.Get()) {
        EXPECT_NE(0u, descr.Length());
    }
}

void GetTooltip(Attempt& a) {
    auto resources = LoadResources();
    ASSERT_TRUE(resources);
    auto object = a.module.NewObject();
    ASSERT_TRUE(object);
    ASSERT_EQ(S_OK, object->SetOption(rv::RvOption::ResourceModule, reinterpret_cast<INT_PTR>(resources.Get())));
    rv::Bstr option(L"TooltipDescr");
    BSTR written = Sentinel<OLECHAR>();
    a.Inject([&] { return object->GetOptionString(option.Get(), &written); });
    if (auto tooltip = a.Adopt(written); tooltip.Get()) {
        EXPECT_NE(0u, tooltip.Length());
    }
}

// GetName answers a literal: it takes no block of the module's heap, only the
// BSTR it hands out.
const OomOperation kOperations[] = {
    {"GetClassFactory", E_OUTOFMEMORY, Out::Null, true, false, GetClassFactory},
    {"CreateExtension", E_OUTOFMEMORY, Out::Null, true, false, CreateExtension},
    {"GetEnumerator", E_OUTOFMEMORY, Out::Null, true, false, GetEnumerator},
    {"NextObject", E_OUTOFMEMORY, Out::Untouched, true, false, NextObject},
    {"CloneNewObject", E_FAIL, Out::Untouched, true, false, CloneNewObject},
    {"CloneBoundObjectWithOptions", E_FAIL, Out::Untouched, true, false, CloneBoundObject},
    {"GetName", E_OUTOFMEMORY, Out::Untouched, false, true, GetName},
    {"GetDescr", E_OUTOFMEMORY, Out::Untouched, true, true, GetDescr},
    {"GetTooltip", E_OUTOFMEMORY, Out::Untouched, true, true, GetTooltip},
};

class OutOfMemory : public rvtest::ModuleTest, public ::testing::WithParamInterface<OomOperation> {
protected:
    void RunFailingInTurn(Allocator allocator, bool takesSome);
};

TEST_P(OutOfMemory, EachHeapAllocationFailsInTurn) {
    RunFailingInTurn(Allocator::PrivateHeap, GetParam().takesHeapBlocks);
}

TEST_P(OutOfMemory, EachSystemAllocationFailsInTurn) {
    ASSERT_TRUE(rvtest::BstrCacheOff()) << "start the program with OANOCACHE=1, as ctest does";
    RunFailingInTurn(Allocator::System, GetParam().takesSystemMemory);
}

void OutOfMemory::RunFailingInTurn(Allocator allocator, bool takesSome) {
    const OomOperation& op = GetParam();
    int failuresInjected = 0;
    for (LONG nth = 1;; ++nth) {
        ASSERT_LT(nth, kAllocationLimit) << "the operation never completes without an injected failure";
        SCOPED_TRACE(::testing::Message() << "allocation " << nth << " fails");
        const LONG blocksBefore = rvtest::Counts().liveBlocks;

        Attempt attempt(Module(), allocator, nth);
        op.run(attempt);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(attempt.Called());

        EXPECT_EQ(blocksBefore, rvtest::Counts().liveBlocks) << "blocks leaked";
        EXPECT_EQ(S_OK, Module().CanUnloadNow()) << "references left behind";
        if (!attempt.Fired()) {
            EXPECT_EQ(S_OK, attempt.Result());
            EXPECT_EQ(Out::Set, attempt.Written());
            break;
        }
        ++failuresInjected;
        EXPECT_EQ(op.outOfMemory, attempt.Result());
        EXPECT_EQ(op.outOnFailure, attempt.Written());
    }
    if (takesSome) {
        EXPECT_GT(failuresInjected, 0) << "no allocation failed";
    } else {
        EXPECT_EQ(0, failuresInjected) << "the operation allocates where it has no need to";
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, OutOfMemory, ::testing::ValuesIn(kOperations),
                         [](const ::testing::TestParamInfo<OomOperation>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
