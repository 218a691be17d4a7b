// What the tests of the module's exports share: references taken over from
// out arguments, the enumerator's Next with its results, and the checks of
// which interfaces an object answers and refuses.
#pragma once

#include <ocidl.h>

#include <initializer_list>
#include <iterator>
#include <string>

#include "common/com_object.h"
#include "support/test_support.h"

namespace frametest {

using Microsoft::WRL::ComPtr;
using rv::IRvXEnumObjects;
using rv::IRvXInterface;
using rv::IRvXObject;
using rvhost::ExtensionModule;

using rvtest::References;
using rvtest::Sentinel;

inline constexpr INT32 kDoneSentinel = -7;

// Takes over the reference a call stored in `raw`, unless nothing was stored.
template <class T>
inline ComPtr<T> Own(T* raw) {
    return raw && raw != Sentinel<T>() ? rvtest::Adopt(raw) : ComPtr<T>();
}


inline LONG LiveBlocks() { return rvtest::Counts().liveBlocks; }

// "{xxxxxxxx-...}" for messages.
inline std::wstring Name(const GUID& guid) {
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, int(std::size(text)));
    return text;
}

// Identity of an interface pointer as IUnknown, without keeping a reference.
inline IUnknown* Identity(IUnknown* p) {
    ComPtr<IUnknown> unknown;
    if (p->QueryInterface(IID_IUnknown, &unknown) != S_OK) return nullptr;
    return unknown.Get();
}

// An outer object for aggregation requests; counts what is done to it. It
// holds one reference from the start, its owner's.
class OuterUnknown final : public rv::ComObject<OuterUnknown, rv::OwnedByScope<>, IUnknown> {
public:
    OuterUnknown() { AddRef(); }
};

// What one call of Next did.
struct NextResult {
    HRESULT hr;
    INT32 done;
    bool objUntouched;
    ComPtr<IRvXObject> object;
};

inline NextResult CallNext(IRvXEnumObjects* enumerator, UINT32 count = 1) {
    IRvXObject* raw = Sentinel<IRvXObject>();
    NextResult result{};
    result.done = kDoneSentinel;
    result.hr = enumerator->Next(count, &raw, &result.done);
    result.objUntouched = raw == Sentinel<IRvXObject>();
    result.object = Own(raw);
    return result;
}

// A fresh Next must deliver exactly one new object, held once by the caller.
inline void ExpectDelivers(IRvXEnumObjects* enumerator, UINT32 count = 1) {
    NextResult next = CallNext(enumerator, count);
    EXPECT_EQ(S_OK, next.hr);
    EXPECT_EQ(1, next.done);
    ASSERT_TRUE(next.object);
    EXPECT_EQ(1u, References(next.object.Get()));
}

inline void ExpectDeliversNothing(IRvXEnumObjects* enumerator) {
    NextResult next = CallNext(enumerator);
    EXPECT_EQ(S_OK, next.hr);
    EXPECT_EQ(0, next.done);
    EXPECT_TRUE(next.objUntouched);
}

inline constexpr CLSID kNeighbourClassId = {0x3CBAE4E0, 0x8880, 0x11D2, {0x96, 0xA3, 0x00, 0x60, 0x08, 0x6F, 0xEF, 0xD5}};

// Identifiers none of the module's objects answers.
inline const IID* const kForeignInterfaces[] = {&IID_IDispatch, &IID_IClassFactory2, &IID_IMarshal,
                                         &IID_IPersist,  &IID_IAdviseSink,    &__uuidof(rv::IRvBase)};

// `object` answers each of `iids` with its own pointer and one reference added.
inline void ExpectAnswersItself(IUnknown* object, std::initializer_list<const IID*> iids) {
    for (const IID* iid : iids) {
        void* raw = Sentinel<void>();
        EXPECT_EQ(S_OK, object->QueryInterface(*iid, &raw));
        auto held = Own(static_cast<IUnknown*>(raw));
        EXPECT_EQ(object, held.Get());
        EXPECT_EQ(2u, References(object));
    }
    EXPECT_EQ(1u, References(object));
}

// `object` refuses each of `iids` and every foreign interface, with a null out.
inline void ExpectRefuses(IUnknown* object, std::initializer_list<const IID*> iids) {
    auto refuse = [&](const IID* iid) {
        void* raw = Sentinel<void>();
        EXPECT_EQ(E_NOINTERFACE, object->QueryInterface(*iid, &raw));
        auto held = Own(static_cast<IUnknown*>(raw));
        EXPECT_EQ(nullptr, raw);
    };
    for (const IID* iid : iids) refuse(iid);
    for (const IID* iid : kForeignInterfaces) refuse(iid);
    EXPECT_EQ(1u, References(object));
}

}  // namespace frametest
