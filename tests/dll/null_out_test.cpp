// Every call of the exports, the factory, the extension interface and the
// enumerator answers E_POINTER for a null out location, in every state, and
// leaves nothing behind.
#include "dll/module_exports_support.h"

namespace {

using namespace frametest;

// Every out location passed as null is answered E_POINTER, in every state.
class NullOut : public rvtest::ModuleTest {};

TEST_F(NullOut, EveryCallAnswersEPointer) {
    const ExtensionModule& module = Module();
    struct Case {
        const char* name;
        HRESULT (*call)(const ExtensionModule&);
    };
    static OuterUnknown outer;
    const Case cases[] = {
        {"DllGetClassObject(IClassFactory)",
         [](const ExtensionModule& m) {
             return m.GetClassObject(&rv::CLSID_OleContainerModule, &IID_IClassFactory, nullptr);
         }},
        {"DllGetClassObject(foreign class)",
         [](const ExtensionModule& m) { return m.GetClassObject(&GUID_NULL, &IID_IClassFactory, nullptr); }},
        {"factory QueryInterface(IClassFactory)",
         [](const ExtensionModule& m) { return m.Factory()->QueryInterface(IID_IClassFactory, nullptr); }},
        {"factory QueryInterface(IDispatch)",
         [](const ExtensionModule& m) { return m.Factory()->QueryInterface(IID_IDispatch, nullptr); }},
        {"CreateInstance(IRvXInterface)",
         [](const ExtensionModule& m) { return m.Factory()->CreateInstance(nullptr, __uuidof(rv::IRvXInterface), nullptr); }},
        {"CreateInstance(IUnknown)",
         [](const ExtensionModule& m) { return m.Factory()->CreateInstance(nullptr, IID_IUnknown, nullptr); }},
        {"CreateInstance(outer, IRvXInterface)",
         [](const ExtensionModule& m) { return m.Factory()->CreateInstance(&outer, __uuidof(rv::IRvXInterface), nullptr); }},
        {"extension QueryInterface(IRvXInterface)",
         [](const ExtensionModule& m) { return m.Extension()->QueryInterface(__uuidof(rv::IRvXInterface), nullptr); }},
        {"extension QueryInterface(IRvXEnumObjects)",
         [](const ExtensionModule& m) { return m.Extension()->QueryInterface(__uuidof(rv::IRvXEnumObjects), nullptr); }},
        {"extension QueryInterface(IDispatch)",
         [](const ExtensionModule& m) { return m.Extension()->QueryInterface(IID_IDispatch, nullptr); }},
        {"enumerator QueryInterface(IRvXEnumObjects)",
         [](const ExtensionModule& m) { return m.Enumerator()->QueryInterface(__uuidof(rv::IRvXEnumObjects), nullptr); }},
        {"enumerator QueryInterface(IRvXInterface)",
         [](const ExtensionModule& m) { return m.Enumerator()->QueryInterface(__uuidof(rv::IRvXInterface), nullptr); }},
        {"armed Next, null object",
         [](const ExtensionModule& m) {
             INT32 done = kDoneSentinel;
             return m.Enumerator()->Next(1, nullptr, &done);
         }},
        {"armed Next, null done",
         [](const ExtensionModule& m) {
             ComPtr<IRvXObject> object;
             return m.Enumerator()->Next(1, &object, nullptr);
         }},
        {"armed Next, both null", [](const ExtensionModule& m) { return m.Enumerator()->Next(1, nullptr, nullptr); }},
        {"exhausted Next, null object",
         [](const ExtensionModule& m) {
             auto enumerator = m.Enumerator();
             ComPtr<IRvXObject> object;
             INT32 done = 0;
             enumerator->Next(1, &object, &done);
             done = kDoneSentinel;
             return enumerator->Next(1, nullptr, &done);
         }},
        {"exhausted Next, null done",
         [](const ExtensionModule& m) {
             auto enumerator = m.Enumerator();
             ComPtr<IRvXObject> object;
             INT32 done = 0;
             enumerator->Next(1, &object, &done);
             return enumerator->Next(1, &object, nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LONG blocks = LiveBlocks();
        EXPECT_EQ(E_POINTER, c.call(module));
        EXPECT_EQ(S_OK, module.CanUnloadNow());
        EXPECT_EQ(blocks, LiveBlocks()) << "something was left behind";
    }
    EXPECT_EQ(1, outer.References());
}

}  // namespace
