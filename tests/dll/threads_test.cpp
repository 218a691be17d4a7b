// References added and dropped on many threads at once, and objects created
// and released on them. The first tests link the module's code and read its
// counter of outstanding references directly; the last one drives the module
// DLL through its exports as a host does. The hidden form is asked for on
// many threads at once as well.
#include "container/hidden_form.h"
#include "common/host_interfaces.h"
#include "dll/exports.h"
#include "common/module_object.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace {

using Microsoft::WRL::ComPtr;
using rv::IRvXEnumObjects;
using rv::IRvXInterface;
using rv::IRvXObject;

constexpr int kThreads = 8;
constexpr int kRounds = 1000;
// References on shared objects a thread holds at once in each round.
constexpr int kBurst = 8;

LONG Outstanding() { return InterlockedCompareExchange(&rv::g_nObjects, 0, 0); }

// A single-use count-down latch. (The library's std::latch rests on atomic
// waits, which can miss a wake-up with this toolchain's thread model.)
class Latch {
public:
    explicit Latch(int count) : m_count(count) {}

    void CountDown() {
        std::lock_guard lock(m_mutex);
        if (m_count > 0 && --m_count == 0) m_zero.notify_all();
    }
    void Wait() {
        std::unique_lock lock(m_mutex);
        m_zero.wait(lock, [this] { return m_count == 0; });
    }
    void ArriveAndWait() {
        CountDown();
        Wait();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_zero;
    int m_count;
};

// Runs work(index) on kThreads threads, all released together once every one
// of them has started.
template <class Work>
void RunTogether(Work work) {
    Latch start(kThreads);
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&start, &work, i] {
            start.ArriveAndWait();
            work(i);
        });
    for (auto& thread : threads) thread.join();
}

// Counts what went wrong on the worker threads; the test thread reports it.
class Faults {
public:
    void Check(bool ok) {
        if (!ok) ++m_count;
    }
    int Count() const { return m_count.load(); }

private:
    std::atomic<int> m_count{0};
};

// The host's chain of calls, made on the module's code directly.
ComPtr<IClassFactory> DirectFactory() {
    ComPtr<IClassFactory> factory;
    RvDllGetClassObject(&rv::CLSID_OleContainerModule, &IID_IClassFactory, &factory);
    return factory;
}

ComPtr<IRvXInterface> CreateExtension(IClassFactory* factory) {
    ComPtr<IRvXInterface> extension;
    if (factory) factory->CreateInstance(nullptr, __uuidof(rv::IRvXInterface), &extension);
    return extension;
}

ComPtr<IRvXEnumObjects> EnumeratorOf(IRvXInterface* extension) {
    ComPtr<IRvXEnumObjects> enumerator;
    if (extension) extension->QueryInterface(__uuidof(rv::IRvXEnumObjects), &enumerator);
    return enumerator;
}

ComPtr<IRvXObject> NextObject(IRvXEnumObjects* enumerator) {
    ComPtr<IRvXObject> object;
    INT32 done = 0;
    if (enumerator && enumerator->Next(1, &object, &done) == S_OK && done == 1) return object;
    return {};
}

ComPtr<IRvXObject> CloneOf(IRvXObject* object) {
    ComPtr<IRvXObject> copy;
    if (object && object->Clone(&copy) == S_OK) return copy;
    return {};
}

// Adds one reference and answers the object's count after it.
template <class T>
ULONG AddRefCount(const ComPtr<T>& p, ComPtr<T>& holder) {
    ULONG count = p->AddRef();
    holder = rvtest::Adopt(p.Get());
    return count;
}

// True when `p` answers `iid`; the reference it hands out is dropped again.
template <class T>
bool Answers(const ComPtr<T>& p, REFIID iid) {
    ComPtr<IUnknown> answer;
    return p.CopyTo(iid, &answer) == S_OK && answer;
}

// The objects every thread shares, one reference each held by the test.
struct Shared {
    ComPtr<IClassFactory> factory = DirectFactory();
    ComPtr<IRvXInterface> extension = CreateExtension(factory.Get());
    ComPtr<IRvXEnumObjects> enumerator = EnumeratorOf(extension.Get());
    ComPtr<IRvXObject> object = NextObject(enumerator.Get());

    static constexpr LONG kReferences = 4;
    bool Complete() const { return factory && extension && enumerator && object; }
};

// References on the shared objects, taken by copying, by QueryInterface and in
// bursts, and all dropped again.
void TouchShared(const Shared& shared, Faults& faults) {
    std::vector<ComPtr<IRvXObject>> objects(kBurst, shared.object);
    std::vector<ComPtr<IClassFactory>> factories(kBurst, shared.factory);
    std::vector<ComPtr<IRvXEnumObjects>> enumerators(kBurst, shared.enumerator);
    faults.Check(Answers(shared.object, IID_IAdviseSink));
    faults.Check(Answers(shared.object, __uuidof(IRvXObject)));
    faults.Check(Answers(shared.factory, IID_IUnknown));
    faults.Check(Answers(shared.enumerator, IID_IUnknown));
    faults.Check(Answers(shared.extension, IID_IUnknown));
}

// A thread's own objects, made through the whole chain and from the shared
// objects, and released again.
void CreateOwn(const Shared& shared, Faults& faults) {
    auto factory = DirectFactory();
    auto extension = CreateExtension(factory.Get());
    auto enumerator = EnumeratorOf(extension.Get());
    auto object = NextObject(enumerator.Get());
    auto copy = CloneOf(object.Get());
    faults.Check(factory && extension && enumerator && object && copy);

    auto fromShared = NextObject(EnumeratorOf(CreateExtension(shared.factory.Get()).Get()).Get());
    auto sharedCopy = CloneOf(shared.object.Get());
    faults.Check(fromShared && sharedCopy);
}

class ThreadsDirect : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(0, Outstanding());
        ASSERT_EQ(S_OK, RvDllCanUnloadNow());
    }
    void TearDown() override {
        EXPECT_EQ(0, Outstanding());
        EXPECT_EQ(S_OK, RvDllCanUnloadNow());
    }
};

TEST_F(ThreadsDirect, SharedReferencesAndOwnObjectsComeOutExact) {
    Shared shared;
    ASSERT_TRUE(shared.Complete());
    ASSERT_EQ(Shared::kReferences, Outstanding());

    Faults faults;
    RunTogether([&](int) {
        for (int round = 0; round < kRounds; ++round) {
            TouchShared(shared, faults);
            CreateOwn(shared, faults);
        }
    });
    EXPECT_EQ(0, faults.Count()) << "calls failed on the worker threads";
    EXPECT_EQ(Shared::kReferences, Outstanding());

    // Each object's own count came through as well: one reference, the test's.
    ComPtr<IRvXObject> extraObject;
    ComPtr<IClassFactory> extraFactory;
    ComPtr<IRvXEnumObjects> extraEnumerator;
    EXPECT_EQ(2u, AddRefCount(shared.object, extraObject));
    EXPECT_EQ(2u, AddRefCount(shared.factory, extraFactory));
    EXPECT_EQ(2u, AddRefCount(shared.enumerator, extraEnumerator));
    EXPECT_EQ(Shared::kReferences + 3, Outstanding());
    extraFactory.Reset();
    extraEnumerator.Reset();

    // Only the report object left, held three times.
    shared.factory.Reset();
    shared.extension.Reset();
    shared.enumerator.Reset();
    ComPtr<IRvXObject> third = shared.object;
    EXPECT_EQ(3, Outstanding());
    EXPECT_EQ(S_FALSE, RvDllCanUnloadNow());
    third.Reset();
    extraObject.Reset();
    shared.object.Reset();
}

TEST_F(ThreadsDirect, CountIsExactWhileThreadsHoldTheirObjects) {
    Shared shared;
    ASSERT_TRUE(shared.Complete());

    // Every thread ends up holding a factory, an extension, an enumerator, an
    // object, its copy and two extra references on the shared object, while
    // the test thread reads the counter.
    constexpr LONG kHeldPerThread = 7;
    Latch holding(kThreads + 1);
    Latch resume(1);
    Faults faults;
    std::thread runner([&] {
        RunTogether([&](int) {
            for (int round = 0; round < kRounds / 4; ++round) {
                TouchShared(shared, faults);
                CreateOwn(shared, faults);
            }
            auto factory = DirectFactory();
            auto extension = CreateExtension(factory.Get());
            auto enumerator = EnumeratorOf(extension.Get());
            auto object = NextObject(enumerator.Get());
            auto copy = CloneOf(object.Get());
            ComPtr<IRvXObject> first = shared.object;
            ComPtr<IRvXObject> second = shared.object;
            faults.Check(factory && extension && enumerator && object && copy);
            holding.ArriveAndWait();
            resume.Wait();
        });
    });
    holding.ArriveAndWait();
    EXPECT_EQ(Shared::kReferences + kThreads * kHeldPerThread, Outstanding());
    EXPECT_EQ(S_FALSE, RvDllCanUnloadNow());
    resume.CountDown();
    runner.join();

    EXPECT_EQ(0, faults.Count()) << "calls failed on the worker threads";
    EXPECT_EQ(Shared::kReferences, Outstanding());
}

// Threads that ask for the hidden form and its window at once all get the
// same form and the same window: the one made by whichever came first.
TEST(HiddenFormOnThreads, ThreadsAskingAtOnceGetOneFormAndOneWindow) {
    RVTEST_SKIP_WITHOUT_DISPLAY();
    constexpr int kFormRounds = 40;
    int splitRounds = 0;
    for (int round = 0; round < kFormRounds; ++round) {
        std::array<rv::TForm1*, kThreads> forms{};
        std::array<HWND, kThreads> windows{};
        Latch asked(kThreads);
        RunTogether([&](int i) {
            forms[std::size_t(i)] = rv::GetParentForm();
            windows[std::size_t(i)] = forms[std::size_t(i)] ? forms[std::size_t(i)]->Handle() : nullptr;
            // A window goes with the thread that made it: every thread keeps
            // running until all have asked.
            asked.ArriveAndWait();
        });
        ASSERT_NE(nullptr, forms[0]);
        ASSERT_NE(nullptr, windows[0]) << "no window could be made";
        bool split = false;
        for (int i = 1; i < kThreads; ++i)
            split = split || forms[std::size_t(i)] != forms[0] || windows[std::size_t(i)] != windows[0];
        if (split) ++splitRounds;
        rv::FreeParentForm();
    }
    EXPECT_EQ(0, splitRounds) << "rounds in which threads got different forms or windows, of " << kFormRounds;
}

// The same traffic through the module DLL, loaded as the host loads it.
class ThreadsThroughModule : public rvtest::ModuleTest {};

TEST_F(ThreadsThroughModule, UnloadableAndNoBlockLeftAfterThreadedRun) {
    const LONG blocksBefore = rvtest::Counts().liveBlocks;
    const auto& module = Module();
    {
        auto factory = module.Factory();
        auto object = module.NewObject();
        ASSERT_TRUE(factory);
        ASSERT_TRUE(object);

        Faults faults;
        RunTogether([&](int) {
            for (int round = 0; round < kRounds / 2; ++round) {
                std::vector<ComPtr<IRvXObject>> objects(kBurst, object);
                std::vector<ComPtr<IClassFactory>> factories(kBurst, factory);
                auto own = module.NewObject();
                auto copy = CloneOf(own.Get());
                auto sharedCopy = CloneOf(object.Get());
                auto extension = CreateExtension(factory.Get());
                faults.Check(own && copy && sharedCopy && extension);
            }
        });
        EXPECT_EQ(0, faults.Count()) << "calls failed on the worker threads";
        EXPECT_EQ(S_FALSE, module.CanUnloadNow());
    }
    EXPECT_EQ(S_OK, module.CanUnloadNow());
    EXPECT_EQ(blocksBefore, rvtest::Counts().liveBlocks) << "blocks of the module's heap leaked";
}

}  // namespace
