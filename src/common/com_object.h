// IUnknown written once for every COM class of ours: the module's, the host
// engine's, the picture server's and the tests'. A class names the interfaces
// it answers in one list, each once, and says what its references count
// besides its own count; QueryInterface, AddRef and Release follow from that.
//
//   class Stream final : public rv::ComObject<Stream, rv::OwnedByReferences<>,
//                                             IStream, rv::Via<ISequentialStream, IStream>> {
//       ... IStream's and ISequentialStream's own methods ...
//   };
//
// Entries of the list, in the order QueryInterface tries them:
//   I                  an interface the class implements (the base derives from
//                      it); answers __uuidof(I). The first entry is one of
//                      these: IUnknown is answered through it, so that every
//                      interface of the object has the same IUnknown.
//   Via<I, Through>    answers I through Through, an interface the class
//                      implements that derives from I (IPersist through
//                      IPersistStorage, where IPersistFile derives from it too).
//   When<key, Entry>   Entry, answered only while the class's `Offers(key)`
//                      says so; Offers is asked at each query of Entry's
//                      identifier, and refused the answer is E_NOINTERFACE.
//   Elsewhere<I...>    answered by another object: the class's
//                      `QueryElsewhere(iid, out)` answers (an aggregated inner
//                      object, or a new object made for the query).
// Every other identifier gets E_NOINTERFACE; a null out pointer gets
// E_POINTER; *out is null after every failure.
//
// The count starts at 0: whoever takes the first reference (a ComPtr made
// from the new object, or QueryInterface) holds the object, so an object
// whose constructor throws has counted nothing. The Lifetime is
//   OwnedByReferences<Count>  the last Release deletes the object (with the
//                             allocator in force: the module's own heap in the
//                             module), or
//   OwnedByScope<Count>       the object lives where it is declared (on the
//                             stack, as a static); Release never deletes it,
// and Count is told of each reference taken and given back (a module's
// counter, which DllCanUnloadNow answers from; NoModuleCount for none). It
// goes up after the object's own count, and down last: after the object is
// destroyed where the last reference went, since until then the module's code
// is still running.
//
// A class with a private destructor or private hooks befriends the base:
// `friend ComBase;`. The hooks it may declare:
//   bool Offers(key)                        for When entries
//   HRESULT QueryElsewhere(REFIID, void**)  for Elsewhere entries
//   LONG AfterRelease(LONG left)            after a Release that left `left`
//       (more than 0) references, before Count hears of it; the count Release
//       answers. It may end the object's life (the object is not touched
//       afterwards).
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <atomic>
#include <climits>
#include <type_traits>

namespace rv {

// ---- What a reference counts -------------------------------------------------

// A count of a whole module that hears of every reference of its objects:
//   static void ReferenceTaken() noexcept;
//   static void ReferenceGone() noexcept;
template <class Count>
concept ReferenceCounter = requires {
    Count::ReferenceTaken();
    Count::ReferenceGone();
};

// For objects no module counts: the host's, the tests'.
struct NoModuleCount {
    static void ReferenceTaken() noexcept {}
    static void ReferenceGone() noexcept {}
};

template <ReferenceCounter ModuleCount = NoModuleCount>
struct OwnedByReferences {
    using Count = ModuleCount;
    static constexpr bool kDeletedByLastRelease = true;
};

template <ReferenceCounter ModuleCount = NoModuleCount>
struct OwnedByScope {
    using Count = ModuleCount;
    static constexpr bool kDeletedByLastRelease = false;
};

// ---- Entries of the interface list ---------------------------------------------

template <class Interface, class Through>
struct Via {
    static_assert(std::is_base_of_v<Interface, Through>, "Through must derive from Interface");
};

template <auto Key, class Entry>
struct When {};

template <class... Interfaces>
struct Elsewhere {
    static_assert(sizeof...(Interfaces) > 0, "an Elsewhere entry names what it answers");
};

namespace com_detail {

template <class... Types>
struct TypeList {};

template <class... Lists>
struct Concat;
template <>
struct Concat<> {
    using Type = TypeList<>;
};
template <class... A>
struct Concat<TypeList<A...>> {
    using Type = TypeList<A...>;
};
template <class... A, class... B, class... Rest>
struct Concat<TypeList<A...>, TypeList<B...>, Rest...> {
    using Type = typename Concat<TypeList<A..., B...>, Rest...>::Type;
};

enum class EntryKind { Interface, Via, When, Elsewhere };

// What one entry implements (the interfaces the base derives from) and which
// identifiers it stands for (Names); the base gives the answers.
template <class I>
struct Entry {
    static_assert(std::is_base_of_v<IUnknown, I>, "an entry names a COM interface");
    static constexpr EntryKind kKind = EntryKind::Interface;
    using Interface = I;
    using Implemented = TypeList<I>;
    static bool Names(REFIID iid) { return iid == __uuidof(I); }
};

template <class I, class T>
struct Entry<Via<I, T>> {
    static constexpr EntryKind kKind = EntryKind::Via;
    using Interface = I;
    using Through = T;
    using Implemented = TypeList<>;
    static bool Names(REFIID iid) { return iid == __uuidof(I); }
};

template <auto K, class I>
struct Entry<When<K, I>> {
    static constexpr EntryKind kKind = EntryKind::When;
    static constexpr auto kKey = K;
    using Inner = I;
    using Implemented = typename Entry<I>::Implemented;
    static bool Names(REFIID iid) { return Entry<I>::Names(iid); }
};

template <class... Interfaces>
struct Entry<Elsewhere<Interfaces...>> {
    static constexpr EntryKind kKind = EntryKind::Elsewhere;
    using Implemented = TypeList<>;
    static bool Names(REFIID iid) { return ((iid == __uuidof(Interfaces)) || ...); }
};

template <class List>
struct DerivesFromAll;
template <class... Interfaces>
struct DerivesFromAll<TypeList<Interfaces...>> : public Interfaces... {
protected:
    DerivesFromAll() = default;
    ~DerivesFromAll() = default;
};

template <class... Entries>
using InterfacesOf = DerivesFromAll<typename Concat<typename Entry<Entries>::Implemented...>::Type>;

template <class First, class... Rest>
struct FirstOf {
    using Type = First;
};

}  // namespace com_detail

// ---- The base ----------------------------------------------------------------

template <class Derived, class Lifetime, class... Entries>
class ComObject : public com_detail::InterfacesOf<Entries...> {
    static_assert(sizeof...(Entries) > 0, "a COM object answers at least one interface");
    using First = typename com_detail::FirstOf<Entries...>::Type;
    static_assert(com_detail::Entry<First>::kKind == com_detail::EntryKind::Interface,
                  "the first entry is an interface the object implements: its IUnknown");

public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) final {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid == __uuidof(IUnknown)) {
            *out = Identity();
            AddRef();
            return S_OK;
        }
        HRESULT hr = E_NOINTERFACE;
        // The first entry that names iid answers.
        (void)((com_detail::Entry<Entries>::Names(iid) && (hr = Answer<Entries>(iid, out), true)) || ...);
        if (FAILED(hr)) *out = nullptr;
        return hr;
    }

    ULONG STDMETHODCALLTYPE AddRef() final {
        const LONG r = m_nRef.fetch_add(1) + 1;
        Lifetime::Count::ReferenceTaken();
        return ULONG(r);
    }

    ULONG STDMETHODCALLTYPE Release() final {
        LONG r = m_nRef.fetch_sub(1) - 1;
        if (r == 0) {
            if constexpr (Lifetime::kDeletedByLastRelease) {
                // References the object takes and gives back while it is
                // destroyed never bring the count to 0 again.
                m_nRef = kCountWhileDestroyed;
                delete static_cast<Derived*>(this);
            }
        } else {
            r = static_cast<Derived*>(this)->AfterRelease(r);
        }
        Lifetime::Count::ReferenceGone();
        return ULONG(r);
    }

    // The object's own count now, for tests and diagnostics.
    LONG References() const noexcept { return m_nRef.load(); }

protected:
    using ComBase = ComObject;

    ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;
    ~ComObject() = default;

    // The object's IUnknown, the same for each of its interfaces.
    IUnknown* Identity() noexcept { return static_cast<First*>(static_cast<Derived*>(this)); }

    // A class that must act on a Release that leaves references declares its own.
    LONG AfterRelease(LONG left) noexcept { return left; }

private:
    template <class E>
    HRESULT Answer(REFIID iid, void** out) {
        using Traits = com_detail::Entry<E>;
        Derived& object = *static_cast<Derived*>(this);
        if constexpr (Traits::kKind == com_detail::EntryKind::Interface) {
            *out = static_cast<typename Traits::Interface*>(&object);
        } else if constexpr (Traits::kKind == com_detail::EntryKind::Via) {
            *out = static_cast<typename Traits::Interface*>(static_cast<typename Traits::Through*>(&object));
        } else if constexpr (Traits::kKind == com_detail::EntryKind::When) {
            if (!object.Offers(Traits::kKey)) return E_NOINTERFACE;
            return Answer<typename Traits::Inner>(iid, out);
        } else {
            return object.QueryElsewhere(iid, out);
        }
        AddRef();
        return S_OK;
    }

    // Far from 0 both ways: what the count holds while the object is destroyed.
    static constexpr LONG kCountWhileDestroyed = LONG_MAX / 2;

    std::atomic<LONG> m_nRef{0};
};

}  // namespace rv
