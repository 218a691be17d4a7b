// An OLE container: holds at most one OLE object, embedded in a storage of
// its own in memory, and is the object's client site.
//
// Objects are activated only through DoVerb: never on focus or click, never in
// place and never as active documents (the client site offers no in-place
// site). Every object the container makes or loads keeps a drawable picture
// (CF_METAFILEPICT or CF_DIB) in its cache, saved with it, so that a stored
// object still draws where its server is missing.
//
// All calls come on a thread on which OLE is initialised (OleInitialize).
#pragma once

#include <windows.h>
#include <ole2.h>
#include <wrl/client.h>

#include <cstdint>
#include <functional>
#include <string>

#include "container/copy_on_write_lock_bytes.h"

namespace rv {

class TOleClientSite;

// Signature of the container's stream form.
inline constexpr DWORD kOleContainerStreamSignature = 0x434F4442;

class TOleContainer {
    // The object held (or set aside) with everything the container keeps of
    // it. Passed on whole with Swap: an object never leaves one holder
    // without all that belongs to it.
    struct HeldObject {
        Microsoft::WRL::ComPtr<IOleObject> oleObject;
        // The memory of the object's storage, and the bytes it reads through to.
        Microsoft::WRL::ComPtr<CopyOnWriteLockBytes> bytes;
        Microsoft::WRL::ComPtr<ILockBytes> savedBytes;
        Microsoft::WRL::ComPtr<IStorage> storage;
        DWORD drawAspect = DVASPECT_CONTENT;
        // The client site's registration for the object's OnSave and OnClose
        // (IOleObject::Advise); 0 where the object takes none.
        DWORD oleAdvise = 0;
        std::uint32_t objectId = 0;
        bool storageHoldsSavedBytes = false;

        // Lets the object go for good (closed, its registrations gone) and
        // forgets all that was kept of it.
        void Close();
        // Exchanges all of it with `other`, through ComPtr's own Swap: MinGW's
        // ComPtr copies on move assignment.
        void Swap(HeldObject& other) noexcept;
    };

public:
    // Makes a new object: `make` receives the storage the object is to live
    // in and the client site to give it, and returns the object in *object.
    using ObjectMaker = std::function<HRESULT(IStorage* storage, IOleClientSite* site, IOleObject** object)>;

    // An object taken out of its container with everything the container
    // kept of it: the memory and storage it lives in, its aspect, its number
    // and how far its saved presentations lag behind its view. While set
    // aside the object stays alive and unchanged: it is not closed and keeps
    // its advise sinks. PutObjectBack makes it the container's object again,
    // exactly as it was; one that is let go instead is closed then.
    class SetAside {
    public:
        SetAside() = default;
        SetAside(const SetAside&) = delete;
        SetAside& operator=(const SetAside&) = delete;
        ~SetAside();
        bool HasObject() const { return bool(m_Held.oleObject); }
        // Closes and releases the object set aside, if any.
        void Close();

    private:
        friend class TOleContainer;
        HeldObject m_Held;
        // How far the object's saved presentations lag behind its view, in
        // the container's invalidations.
        ULONG m_nPresentationsLag = 0;
    };

    // A container is made by the hidden form (TForm1::CreateContainer).
    TOleContainer();
    TOleContainer(const TOleContainer&) = delete;
    TOleContainer& operator=(const TOleContainer&) = delete;
    // Closes and releases the object, which drops every advise sink it holds.
    ~TOleContainer();

    // ---- Options -------------------------------------------------------------
    // The name of the containing document, handed to each object the container
    // makes or loads (IOleObject::SetHostNames), and at once to the object it holds.
    const std::wstring& Caption() const { return m_sCaption; }
    void SetCaption(const std::wstring& caption);
    // The container's "shown as an icon" option, which SetContainerOptions of
    // the report object sets to false. The calls below that make an object
    // take its aspect as an argument; a caller passes this option there.
    bool Iconic() const { return m_bIconic; }
    void SetIconic(bool iconic) { m_bIconic = iconic; }

    // ---- Making and replacing the object ---------------------------------------
    // Each of these makes the new object first and replaces the one held only
    // when the new one is ready. A failure keeps the object held before, except
    // where LoadFromStream says otherwise.

    // Embeds the file's content as a new object, as OleCreateFromFile does,
    // shown as an icon when `iconic`: an object of the class GetClassFile
    // finds for the file loads the file (IPersistFile) and OLE embeds its data
    // (OleCreateFromData). S_OK when the container now holds the new object.
    HRESULT CreateObjectFromFile(const std::wstring& fileName, bool iconic);
    // The same with the file's class already found (GetClassFile's answer for
    // it), so that the class is not looked for again.
    HRESULT CreateObjectFromFile(const std::wstring& fileName, REFCLSID fileClass, bool iconic);
    // A new object made by `make` in a fresh storage of the container's.
    // With `replaced`, the object the new one replaces is set aside there
    // (see SetAside) instead of being closed; whatever `replaced` held
    // before is closed.
    HRESULT CreateObject(const ObjectMaker& make, DWORD drawAspect = DVASPECT_CONTENT, SetAside* replaced = nullptr);
    // Reads the stream form written by SaveToStream from the stream's current
    // position and loads the object (OleLoad). On failure the container holds
    // no object.
    HRESULT LoadFromStream(IStream* stream);
    // Loads the object (OleLoad) from a compound file already in memory,
    // shown in `drawAspect`. The memory is not copied and never written: the
    // object's storage reads through to it and keeps its changes apart. On
    // failure the container holds no object.
    HRESULT LoadFromLockBytes(Microsoft::WRL::ComPtr<ILockBytes> lockBytes, DWORD drawAspect);
    // Closes and releases the object held; the container is then empty.
    void DestroyObject();
    // Closes and releases the object held and holds the one set aside in
    // `aside` again, as it was when it was set aside; with nothing set aside
    // the container is then empty. `aside` is empty afterwards.
    void PutObjectBack(SetAside& aside);

    // ---- Storing ---------------------------------------------------------------
    // Saves the object into its storage (what the object's client site does
    // when the object asks) and, when that succeeded, makes a copy of the
    // storage's bytes the object's SavedBytes. A save that fails leaves
    // SavedBytes as they were. E_FAIL without an object.
    HRESULT SaveObject();
    // The object says that it saved itself or closed (IAdviseSink::OnSave,
    // OnClose): whatever it wrote, its storage may no longer hold SavedBytes.
    void ObjectSavedOrClosed() { m_Held.storageHoldsSavedBytes = false; }
    // Saves the object and writes it at the stream's current position in the
    // container's stream form: the signature, the draw aspect and the size of
    // the data, each a 32-bit little-endian number, then the compound file in
    // which the object saved itself. E_FAIL without an object.
    HRESULT SaveToStream(IStream* stream);

    // ---- The object ------------------------------------------------------------
    bool HasObject() const { return bool(m_Held.oleObject); }
    // Tells the objects held apart: each object the container makes or loads
    // gets a number of its own, never given again in the process; 0 while
    // the container holds none.
    std::uint32_t ObjectId() const { return m_Held.objectId; }
    // The object held; null when none.
    Microsoft::WRL::ComPtr<IOleObject> OleObjectInterface() const { return m_Held.oleObject; }
    // The object is a link to a file rather than embedded data.
    bool Linked() const;
    // DVASPECT_CONTENT or DVASPECT_ICON: how the object is shown.
    DWORD DrawAspect() const { return m_Held.drawAspect; }
    // The compound file the object was loaded from or last saved as, which
    // nothing writes while the container holds the object; null without an
    // object and for one not saved since it was made.
    Microsoft::WRL::ComPtr<ILockBytes> SavedBytes() const { return m_Held.savedBytes; }
    // Whether the object's storage holds exactly SavedBytes: from the load or
    // the save that gave them until anything may have written the storage
    // since (a save that failed, an object that says it saved or closed).
    // Every save into the storage, whoever asks for it (the object through
    // its client site, a copy of the object, the report object's own), goes
    // through SaveObject and so gives new SavedBytes or ends this.
    bool StorageHoldsSavedBytes() const { return m_Held.savedBytes && m_Held.storageHoldsSavedBytes; }
    // Runs a verb of the object (OLEIVERB_SHOW and so on) with the hidden form
    // as parent window. E_FAIL without an object.
    HRESULT DoVerb(LONG verb);

    // ---- Display ---------------------------------------------------------------
    // Marks the container's picture as out of date. The container's own view
    // advise calls it when the object's view changes.
    void Invalidate();
    // How often the picture was marked out of date.
    ULONG Invalidations() const { return m_nInvalidations; }

    // Called whenever the object held is about to leave the container
    // (replaced, set aside, destroyed, or a load failed), before a released
    // object drops its advise sinks; never from the container's destructor.
    // An object set aside keeps its sinks: whoever set one on it and sets
    // the object aside removes it first.
    void SetOnObjectReleasing(std::function<void()> handler);

private:

    // The container's client site, made on first need.
    Microsoft::WRL::ComPtr<TOleClientSite> ClientSite();
    static HRESULT NewStorage(Microsoft::WRL::ComPtr<CopyOnWriteLockBytes>& bytes,
                              Microsoft::WRL::ComPtr<IStorage>& storage);
    // Makes an object with `make` in `storage` on `bytes` (a new one when
    // none is given) and, when that succeeds, sets it up and holds it instead
    // of the old one. `saved`: what `bytes` read through to.
    HRESULT Make(const ObjectMaker& make, DWORD drawAspect, Microsoft::WRL::ComPtr<CopyOnWriteLockBytes> bytes,
                 Microsoft::WRL::ComPtr<IStorage> storage, Microsoft::WRL::ComPtr<ILockBytes> saved,
                 SetAside* replaced = nullptr);
    HRESULT LoadObject(IStream* stream);
    HRESULT Load(Microsoft::WRL::ComPtr<ILockBytes> saved, DWORD drawAspect);
    void ReleaseHeldObject(bool notify);
    // Moves the object held, with all the container kept of it, into `aside`.
    void SetHeldObjectAside(SetAside& aside);

    std::wstring m_sCaption;
    bool m_bIconic = false;
    HeldObject m_Held;
    ULONG m_nInvalidations = 0;
    // The count of invalidations when the presentations saved with the
    // object were last brought up to date: a save refreshes them only when
    // the object's view changed since.
    ULONG m_nPresentationsCurrentAt = 0;
    std::function<void()> m_OnObjectReleasing;
    Microsoft::WRL::ComPtr<TOleClientSite> m_ClientSite;
};

}  // namespace rv
