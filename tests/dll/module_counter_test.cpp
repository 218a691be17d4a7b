// The reference counting the module's COM classes share, on the module's code
// linked in: the module counter lets the module go only after an object is
// destroyed, so that a host asking DllCanUnloadNow meanwhile (from the
// destruction or from another thread) never unloads code still running.
#include "common/module_object.h"
#include "dll/exports.h"

#include "support/test_support.h"

namespace {

// A module object that asks DllCanUnloadNow while it is being destroyed.
class UnloadProbe final : public rv::ModuleObject<UnloadProbe, IUnknown> {
public:
    explicit UnloadProbe(HRESULT* answerWhileDestroyed) : m_answer(answerWhileDestroyed) {}

private:
    friend ComBase;
    ~UnloadProbe() { *m_answer = RvDllCanUnloadNow(); }

    HRESULT* m_answer;
};

TEST(ModuleCounter, TheLastReleaseLetsTheModuleGoOnlyAfterTheObjectIsDestroyed) {
    ASSERT_EQ(S_OK, RvDllCanUnloadNow());
    HRESULT whileDestroyed = E_FAIL;
    auto* probe = new UnloadProbe(&whileDestroyed);
    probe->AddRef();
    probe->AddRef();
    EXPECT_EQ(1u, probe->Release());
    EXPECT_EQ(E_FAIL, whileDestroyed) << "destroyed with a reference left";
    EXPECT_EQ(S_FALSE, RvDllCanUnloadNow());
    EXPECT_EQ(0u, probe->Release());
    EXPECT_EQ(S_FALSE, whileDestroyed);
    EXPECT_EQ(S_OK, RvDllCanUnloadNow());
}

}  // namespace
