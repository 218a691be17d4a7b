// The extension interface a host creates from the class factory: what it
// answers, and the enumerators it makes.
#include "dll/module_exports_support.h"

namespace {

using namespace frametest;

class ExtensionInterface : public rvtest::ModuleTest {};

TEST_F(ExtensionInterface, AnswersItselfForItsOwnInterfaces) {
    auto extension = Module().Extension();
    ASSERT_TRUE(extension);
    ExpectAnswersItself(extension.Get(), {&__uuidof(rv::IRvXInterface), &IID_IUnknown});
}

TEST_F(ExtensionInterface, EachEnumeratorRequestMakesANewOne) {
    auto extension = Module().Extension();
    ASSERT_TRUE(extension);
    ComPtr<IRvXEnumObjects> enumerators[3];
    for (auto& enumerator : enumerators) {
        void* raw = Sentinel<void>();
        ASSERT_EQ(S_OK, extension->QueryInterface(__uuidof(rv::IRvXEnumObjects), &raw));
        enumerator = Own(static_cast<IRvXEnumObjects*>(raw));
        ASSERT_TRUE(enumerator);
        EXPECT_EQ(1u, References(enumerator.Get())) << "the caller's reference only";
        EXPECT_NE(static_cast<IUnknown*>(extension.Get()), Identity(enumerator.Get()));
    }
    EXPECT_NE(enumerators[0].Get(), enumerators[1].Get());
    EXPECT_NE(enumerators[1].Get(), enumerators[2].Get());
    EXPECT_NE(enumerators[0].Get(), enumerators[2].Get());
    // The enumerators keep no reference to the extension, and work without it.
    EXPECT_EQ(1u, References(extension.Get()));
    extension.Reset();
    for (auto& enumerator : enumerators) ExpectDelivers(enumerator.Get());
}

TEST_F(ExtensionInterface, RefusesOtherInterfaces) {
    auto extension = Module().Extension();
    ASSERT_TRUE(extension);
    ExpectRefuses(extension.Get(), {&__uuidof(rv::IRvXObject), &IID_IClassFactory});
}

}  // namespace
