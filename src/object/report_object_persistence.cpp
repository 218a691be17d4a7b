// Saving and loading a report object: its parameter record followed, when it
// has content, by the embedded block of its OLE object.
#include <ole2.h>


#include "common/com_boundary.h"
#include "common/holders.h"
#include "common/stream_writing.h"
#include "container/refused_classes.h"
#include "object/integer_text.h"
#include "object/param_list.h"
#include "object/record_fields.h"
#include "object/report_object.h"

namespace rv {

namespace {

bool FlagValue(const std::wstring& field) { return IntegerValueOfText(field) == 1; }

// Whether a server for the object's class is registered on this machine (in
// process or as a program). An object loaded without one, through OLE's
// default handler, cannot save its own data again.
bool ServerAvailable(IOleObject* object) {
    CLSID clsid = CLSID_NULL;
    if (FAILED(object->GetUserClassID(&clsid))) return false;
    wchar_t guid[40] = {};
    if (!StringFromGUID2(clsid, guid, 40)) return false;
    for (const wchar_t* server : {L"InprocServer32", L"LocalServer32"}) {
        const std::wstring key = std::wstring(L"CLSID\\") + guid + L"\\" + server;
        UniqueHkey found;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, found.Put()) == ERROR_SUCCESS) return true;
    }
    return false;
}

}  // namespace

HRESULT RvXOleContainerObject::LoadContentFromBlock(const StoredBlock& block) {
    CLSID clsid = CLSID_NULL;
    if (block.Empty() || !block.Framed() || !block.CompoundFileSound(&clsid)) return STG_E_INVALIDHEADER;
    if (IsClassRefused(clsid)) return CO_E_CLASS_DISABLED;
    // The object reads through to the block's memory, which stays as it came.
    return GetOleContainer()->LoadFromLockBytes(block.Data(), block.Header().drawAspect);
}

void RvXOleContainerObject::LoadStoredBlock() {
    SelfReference hold(this);  // a failed load drops the object held, and its hold on the sink
    if (!m_StoredBlock.Empty() && SUCCEEDED(LoadContentFromBlock(m_StoredBlock)))
        m_nStoredBlockObjectId = HeldObjectId();
}

std::uint32_t RvXOleContainerObject::HeldObjectId() const {
    const TOleContainer* container = OleContainerIfAny();
    return container ? container->ObjectId() : 0;
}

HRESULT RvXOleContainerObject::SaveContentToBlock(StoredBlock* block) {
    TOleContainer* container = OleContainerIfAny();
    if (!container || !container->HasObject()) return S_FALSE;
    const auto object = container->OleObjectInterface();
    // An object unchanged since its storage last took its saved bytes is
    // those bytes; any other is saved anew.
    Microsoft::WRL::ComPtr<IPersistStorage> persist;
    const bool unchanged = SUCCEEDED(object.As(&persist)) && persist->IsDirty() == S_FALSE;
    const bool storageCurrent = unchanged && container->StorageHoldsSavedBytes();
    // The block kept of the object goes as it came while the storage holds
    // it unchanged, and always where no server here can save the object
    // again (OLE would write an empty object over its data).
    if (m_StoredBlock.Framed() && m_nStoredBlockObjectId == container->ObjectId() &&
        ((storageCurrent && m_StoredBlock.Data() == container->SavedBytes().Get()) ||
         !ServerAvailable(object.Get()))) {
        *block = m_StoredBlock;
        return S_OK;
    }
    if (!storageCurrent) {
        const HRESULT hr = container->SaveObject();
        if (FAILED(hr)) return hr;
    }
    return BlockOfSavedBytes(*container, block);
}

HRESULT RvXOleContainerObject::BlockOfSavedBytes(const TOleContainer& container, StoredBlock* block) const {
    Microsoft::WRL::ComPtr<ILockBytes> bytes = container.SavedBytes();
    if (!bytes) return E_UNEXPECTED;
    // Still the very block kept (loaded, or written by the last save): it
    // goes with all that came with it.
    if (m_StoredBlock.Framed() && m_StoredBlock.Data() == bytes.Get()) {
        *block = m_StoredBlock;
        return S_OK;
    }
    STATSTG stat{};
    const HRESULT hr = bytes->Stat(&stat, STATFLAG_NONAME);
    if (FAILED(hr)) return hr;
    if (stat.cbSize.QuadPart > 0xFFFFFFFFu - kBlockHeaderSize) return STG_E_MEDIUMFULL;
    const EmbeddedBlockHeader header{kBlockSignature, container.DrawAspect(), std::uint32_t(stat.cbSize.QuadPart)};
    *block = StoredBlock::MakeFramed(header, std::move(bytes), stat.cbSize.QuadPart);
    return S_OK;
}

void RvXOleContainerObject::KeepStoredBlockOf(const RvXOleContainerObject& base) {
    // Only bytes kept because they could not be loaded: the copy holds no
    // object either.
    if (!base.m_StoredBlock.Empty() && base.m_nStoredBlockObjectId == 0 && base.HeldObjectId() == 0) {
        m_StoredBlock = base.m_StoredBlock;
        m_nStoredBlockObjectId = 0;
    }
}

HRESULT STDMETHODCALLTYPE RvXOleContainerObject::GetParameters(IStream* pIStream) {
    if (!pIStream) return E_POINTER;
    return CatchReturn([&]() -> HRESULT {
        const std::string record = m_ParamList.StoredForm();

        // The block to write: the OLE object as it is now, else the block it
        // was loaded from or last saved as (or, holding none, the one kept as
        // bytes).
        const StoredBlock* block = nullptr;
        HRESULT saveFailure = S_OK;
        if (m_bContentProvided) {
            StoredBlock saved;
            const HRESULT hr = SaveContentToBlock(&saved);
            const TOleContainer* container = OleContainerIfAny();
            if (hr == S_OK || (FAILED(hr) && container && SUCCEEDED(BlockOfSavedBytes(*container, &saved)))) {
                m_StoredBlock = std::move(saved);
                m_nStoredBlockObjectId = HeldObjectId();
                block = &m_StoredBlock;
            } else if (!m_StoredBlock.Empty() && m_nStoredBlockObjectId == HeldObjectId()) {
                block = &m_StoredBlock;
            } else if (FAILED(hr)) {
                // Nothing of the object is kept: the record goes alone, as
                // it stands, and the answer says the object is not in it.
                // Its content flag still says there was content: a reader
                // finds no block behind it and holds no object, as for a
                // block it cannot read, rather than taking the object for
                // one that never had content.
                saveFailure = hr;
            }
        }

        const std::uint64_t total = record.size() + (block ? block->Size() : 0);
        if (total > 0xFFFFFFFFu) return STG_E_MEDIUMFULL;
        const HRESULT hr =
            block ? block->WriteTo(pIStream, record) : WriteWhole(pIStream, record.data(), record.size());
        return FAILED(hr) ? hr : saveFailure;
    });
}

HRESULT STDMETHODCALLTYPE RvXOleContainerObject::SetParameters(IStream* pIStream) {
    if (!pIStream) return E_POINTER;
    return CatchReturn([&]() -> HRESULT {
        // Everything that can fail comes first; the object changes only once
        // the new record is complete.
        TParamList list;
        const StoredTextExtent stored = list.LoadFromStreamToTerminator(pIStream, kRecordFields);
        const INT32 version = IntegerValueOfText(list[RvParam::Version]);
        // A record of version 1 stores fields 1 to 3: it holds an embedded
        // object and no string content, whatever follows its third field.
        TOLEContentType type = ctObject;
        if (version == kRecordVersion1)
            list.SetAt(RvParam::StringContent, L"");
        else
            type = TOLEContentType(IntegerValueOfText(list[RvParam::ContentType]) & 0xFF);
        list.SetAt(RvParam::ContentType, std::to_wstring(unsigned(type)));
        list.SetAt(RvParam::Version, kRecordVersion);
        const bool provided = FlagValue(list[RvParam::ContentProvided]);
        list.SetAt(RvParam::ContentProvided, provided ? L"1" : L"0");
        const bool fitToFrame = FlagValue(list[RvParam::FitToFrame]);

        // The block begins at the byte after the record's terminator.
        StoredBlock block;
        if (provided && stored.textEnd < stored.streamSize) {
            LARGE_INTEGER at;
            at.QuadPart = LONGLONG(stored.textEnd);
            if (SUCCEEDED(pIStream->Seek(at, STREAM_SEEK_SET, nullptr))) {
                BlockCheck check = BlockCheck::TooShort;
                if (FAILED(ReadStoredBlock(pIStream, stored.streamSize - stored.textEnd, &block, &check)))
                    block.Reset();
            }
        }

        m_ParamList = std::move(list);
        m_ContentType = type;
        m_StoredBlock = std::move(block);
        m_nStoredBlockObjectId = 0;
        // The object held holds what this record gives, or nothing: the
        // object of an earlier record never survives it.
        {
            SelfReference hold(this);  // the old OLE object's hold on the sink goes
            if (TOleContainer* container = OleContainerIfAny()) container->DestroyObject();
        }
        // A file (or a formula's file) that makes an object gives the object,
        // and its stored snapshot is loaded only where it does not: a picture
        // is not loaded only to be dropped at once. A block that does not
        // load stays as bytes and is written back.
        const bool fromFile = type == ctFile || type == ctFormula;
        if (!fromFile) LoadStoredBlock();
        SetFitToFrame(fitToFrame);
        SetContentProvided(provided);
        UpdateContent();
        if (fromFile && HeldObjectId() == 0) {
            LoadStoredBlock();
            SetContentProvided(m_bContentProvided);  // the view notification, on the loaded object
        } else if (fromFile) {
            // The file made the object: the block stored beside it is never
            // written again (the object saves itself anew, and the container
            // is never left empty while it holds it), so it is not kept.
            m_StoredBlock.Reset();
        }
        return S_OK;
    });
}

}  // namespace rv
