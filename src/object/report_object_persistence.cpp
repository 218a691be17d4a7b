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
    TOleContainer* container = GetOleContainer();
    if (!container) return E_OUTOFMEMORY;
    // The object reads through to the block's memory, which stays as it came.
    return container->LoadFromLockBytes(block.Data(), block.Header().drawAspect);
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
    // The block of the object held, unchanged since it was loaded or saved,
    // or without a server here to save it again: written back as it is.
    const auto object = container->OleObjectInterface();
    Microsoft::WRL::ComPtr<IPersistStorage> persist;
    if (m_StoredBlock.Framed() && m_nStoredBlockObjectId == container->ObjectId() && SUCCEEDED(object.As(&persist)) &&
        (persist->IsDirty() == S_FALSE || !ServerAvailable(object.Get()))) {
        *block = m_StoredBlock;
        return S_OK;
    }
    HRESULT hr = container->SaveObject();
    if (FAILED(hr)) return hr;
    Microsoft::WRL::ComPtr<ILockBytes> bytes = container->SavedBytes();
    STATSTG stat{};
    hr = bytes ? bytes->Stat(&stat, STATFLAG_NONAME) : E_UNEXPECTED;
    if (FAILED(hr)) return hr;
    if (stat.cbSize.QuadPart > 0xFFFFFFFFu - kBlockHeaderSize) return STG_E_MEDIUMFULL;
    const EmbeddedBlockHeader header{kBlockSignature, container->DrawAspect(), std::uint32_t(stat.cbSize.QuadPart)};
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

        // The block to write: a fresh save of the OLE object, else the block
        // of the object held (or, holding none, the one kept as bytes).
        const StoredBlock* block = nullptr;
        if (m_bContentProvided) {
            StoredBlock saved;
            const HRESULT hr = SaveContentToBlock(&saved);
            if (hr == S_OK) {
                m_StoredBlock = std::move(saved);
                m_nStoredBlockObjectId = HeldObjectId();
                block = &m_StoredBlock;
            } else if (!m_StoredBlock.Empty() && m_nStoredBlockObjectId == HeldObjectId()) {
                block = &m_StoredBlock;
            } else if (FAILED(hr)) {
                return hr;  // the object cannot save and nothing of it is kept
            }
        }

        const std::uint64_t total = record.size() + (block ? block->Size() : 0);
        if (total > 0xFFFFFFFFu) return STG_E_MEDIUMFULL;
        return block ? block->WriteTo(pIStream, record) : WriteWhole(pIStream, record.data(), record.size());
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
        }
        return S_OK;
    });
}

}  // namespace rv
