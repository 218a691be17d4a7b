#include "object/report_object.h"

#include <wrl/client.h>
#include <zadi20.h>

#include <new>
#include <string_view>

#include "common/com_boundary.h"
#include "container/refused_classes.h"
#include "common/host_resource_ids.h"
#include "object/host_resources.h"

namespace rv {

using Microsoft::WRL::ComPtr;

namespace {

constexpr std::wstring_view kObjectName = L"OLECONT";
constexpr wchar_t kOptionTooltip[] = L"TooltipDescr";
constexpr wchar_t kOptionProjectPath[] = L"ProjectPath";

constexpr INT_PTR kQueryAnsweredOne = 1;

// Sizes, in pixels, of the object's icon and ribbon bitmaps.
constexpr int kIconSize = 16;
constexpr int kRibbonSmall = 16;
constexpr int kRibbonLarge = 32;

// Exact, case-sensitive comparison of a BSTR (null reads as empty) with a name.
bool BstrEquals(BSTR s, const wchar_t* name) {
    const UINT length = SysStringLen(s);
    if (length != wcslen(name)) return false;
    return length == 0 || wmemcmp(s, name, length) == 0;
}

bool DialogboxModeWantsAlternateIcons() {
    return ((CtlGetDialogboxMode() >> kCtlModeStyleShift) & kCtlModeStyleMask) == kCtlModeStyleAlternateIcons;
}

// The class the object's saved form names: what OleLoad makes an object of.
CLSID SavedClassOf(IOleObject* object) {
    CLSID clsid = CLSID_NULL;
    Microsoft::WRL::ComPtr<IPersist> persist;
    if (object && SUCCEEDED(object->QueryInterface(IID_PPV_ARGS(&persist)))) persist->GetClassID(&clsid);
    return clsid;
}

// The host's ribbon bitmap of that size; none when memory runs out, as when
// the resource module has no such bitmap.
INT_PTR RibbonBitmap(HMODULE library, const char* name, int size) {
    return reinterpret_cast<INT_PTR>(
        CatchReturnValue(HBITMAP(nullptr), [&] { return LoadSharedBitmap(library, name, size); }));
}

}  // namespace

// ---- Construction, copy and destruction ------------------------------------

IRvXObject* RvXOleContainerObject::CreateNew() noexcept {
    return CatchReturnValue<IRvXObject*>(nullptr, [] {
        auto* object = new RvXOleContainerObject();
        object->AddRef();
        return object;
    });
}

RvXOleContainerObject::RvXOleContainerObject() {
    m_ParamList.SetAt(RvParam::Version, kRecordVersion);
    m_ParamList.SetAt(RvParam::ContentProvided, L"0");
    m_ParamList.SetAt(RvParam::FitToFrame, L"1");
    SetContentType(ctObject);
    m_ParamList.SetAt(RvParam::StringContent, L"");
}

RvXOleContainerObject::RvXOleContainerObject(const RvXOleContainerObject& base)
    : ComBase(),
      m_nLanguage(base.m_nLanguage),
      m_nDebug(base.m_nDebug),
      m_nUsableInCell(base.m_nUsableInCell),
      m_nUsableAsObject(base.m_nUsableAsObject),
      m_nPlacement(base.m_nPlacement),
      m_rcWorkspace(base.m_rcWorkspace),
      m_ParamList(base.m_ParamList),
      m_bFitToFrame(base.m_bFitToFrame),
      m_bIsDestroying(base.m_bIsDestroying),
      m_sCaption(base.m_sCaption),
      m_hLibrary(base.m_hLibrary),
      m_nObjectState(base.m_nObjectState),
      m_RVJob(base.m_RVJob) {
    // The content, its type and the content flag follow in Clone, once the
    // copy is counted.
}

RvXOleContainerObject::~RvXOleContainerObject() {
    m_bIsDestroying = true;
    CriticalSectionLock lock(m_CriticalSection);
    m_IRvXObjectNtfySink.Reset();
    if (m_lExpr) {
        if (auto api = GetAPIWrapper()) api->fnRvExprFree(m_RVJob, m_lExpr);
        m_lExpr = 0;
    }
    m_IRvApiWrapper.Reset();
    m_IRvBase.Reset();
    // The record is about to go; a failure to mark it changes nothing.
    (void)CatchReturn([&] {
        SetContentProvided(false);
        return S_OK;
    });
    // The container and its OLE object go with the object. The OLE object
    // holds no reference on the sink by now: the count could not be 0.
    m_OleContainer.reset();
    m_ParamList.Clear();
}

HRESULT STDMETHODCALLTYPE RvXOleContainerObject::Clone(IRvXObject** RvXObject) {
    if (!RvXObject) return E_POINTER;
    // Whatever fails while copying, the answer is E_FAIL. Both references
    // are given back on every path: Base's at the end, the copy's with the
    // copy when a step fails.
    return CatchReturnValue(E_FAIL, [&] {
        SelfReference base(this);
        ComPtr<RvXOleContainerObject> copy(new RvXOleContainerObject(*this));
        if (FAILED(copy->CopyContentOf(*this))) return E_FAIL;
        copy->KeepStoredBlockOf(*this);
        *RvXObject = copy.Detach();
        return S_OK;
    });
}

HRESULT RvXOleContainerObject::CopyContentOf(const RvXOleContainerObject& base) {
    // An independent copy of Base's OLE object, through the container's stream form.
    if (base.m_bContentProvided && base.m_OleContainer && base.m_OleContainer->HasObject()) {
        ComPtr<IStream> stream;
        HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
        if (FAILED(hr)) return hr;
        hr = base.m_OleContainer->SaveToStream(stream.Get());
        if (FAILED(hr)) return hr;
        hr = stream->Seek({}, STREAM_SEEK_SET, nullptr);
        if (FAILED(hr)) return hr;
        if (IsClassRefused(SavedClassOf(base.m_OleContainer->OleObjectInterface().Get()))) {
            // Refused since Base's object was made (killed, or no OLE object
            // class any more): no new object of the class is made, and the
            // copy keeps the stored form as bytes, as a load would.
            STATSTG stat{};
            BlockCheck check = BlockCheck::TooShort;
            hr = stream->Stat(&stat, STATFLAG_NONAME);
            if (FAILED(hr)) return hr;
            hr = ReadStoredBlock(stream.Get(), stat.cbSize.QuadPart, &m_StoredBlock, &check);
            if (FAILED(hr)) return hr;
        } else {
            SelfReference hold(this);
            hr = GetOleContainer()->LoadFromStream(stream.Get());
            if (FAILED(hr)) return hr;
        }
    }
    // The copy's type is Base's in every case, so that its record and its
    // type agree.
    SetContentType(base.m_ContentType);
    m_bAdviseSinkSet = false;
    SetContentProvided(base.m_bContentProvided);
    m_ParamList.SetAt(RvParam::Version, kRecordVersion);
    return S_OK;
}

// ---- Reference counting ----------------------------------------------------

RvXOleContainerObject::SelfReference::SelfReference(RvXOleContainerObject* object) : m_object(object) {
    m_object->AddRef();
}

RvXOleContainerObject::SelfReference::~SelfReference() { m_object->Release(); }

LONG RvXOleContainerObject::AfterRelease(LONG left) {
    if (left != 1 || !m_bAdviseSinkSet || m_bIsDestroying) return left;
    // The one reference left is the OLE object's hold on the advise sink.
    // Freeing the container closes the OLE object, which drops it; that
    // nested Release destroys this object, which is not touched again.
    std::unique_ptr<TOleContainer> container = std::move(m_OleContainer);
    container.reset();
    return 0;
}

// ---- Job binding and host interfaces --------------------------------------

HRESULT STDMETHODCALLTYPE RvXOleContainerObject::SetRVJob(RVJOB hRVJob, IRvBase* pInfo) {
    // A parsed formula belongs to the job it was parsed in: it goes with that
    // job, when the object is unbound or bound to another job.
    if (m_lExpr && (hRVJob == 0 || hRVJob != m_RVJob)) {
        if (auto api = GetAPIWrapper()) api->fnRvExprFree(m_RVJob, m_lExpr);
        m_lExpr = 0;
    }
    m_RVJob = hRVJob;
    m_IRvBase = pInfo;
    return m_IRvBase ? S_OK : E_FAIL;
}

HRESULT STDMETHODCALLTYPE RvXOleContainerObject::SetNtfySink(IRvXObjectNtfySink* pNtfySink) {
    m_IRvXObjectNtfySink = pNtfySink;
    return S_OK;
}

template <class T>
ComPtr<T> RvXOleContainerObject::QueryHost() const {
    ComPtr<T> result;
    if (m_IRvBase) m_IRvBase.As(&result);
    return result;
}

ComPtr<IRV20> RvXOleContainerObject::GetAPIWrapper() const { return QueryHost<IRV20>(); }
ComPtr<IRvNtfySink2> RvXOleContainerObject::GetNtfySink2() const { return QueryHost<IRvNtfySink2>(); }
ComPtr<IRvFont> RvXOleContainerObject::GetFont() const { return QueryHost<IRvFont>(); }
ComPtr<IRvCoordinatePackage> RvXOleContainerObject::GetCoordinatePackage() const {
    return QueryHost<IRvCoordinatePackage>();
}

// ---- Name, description, icon ------------------------------------------------

HRESULT STDMETHODCALLTYPE RvXOleContainerObject::GetName(BSTR* pbsName) {
    if (!pbsName) return E_POINTER;
    return ReturnBstr(kObjectName, pbsName);
}

HRESULT STDMETHODCALLTYPE RvXOleContainerObject::GetDescr(BSTR* pbsDescr) {
    if (!pbsDescr) return E_POINTER;
    return CatchReturn([&] { return ReturnBstr(MyLoadStr(m_hLibrary, IDS_OLECONT_DESCRIPTION), pbsDescr); });
}

HICON RvXOleContainerObject::LoadObjectIcon() const {
    const char* name = DialogboxModeWantsAlternateIcons() ? RES_OLECONT_ALTERNATE_ICON : RES_OLECONT_OBJICON;
    return LoadSharedIcon(m_hLibrary, name, kIconSize);
}

HRESULT STDMETHODCALLTYPE RvXOleContainerObject::GetIcon(HICON* phIcon) {
    if (!phIcon) return E_POINTER;
    *phIcon = LoadObjectIcon();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE RvXOleContainerObject::GetOptionString(BSTR sOption, BSTR* psText) {
    if (!psText) return E_POINTER;
    if (!BstrEquals(sOption, kOptionTooltip)) return S_OK;  // unknown names leave the text alone
    return CatchReturn([&] { return ReturnBstr(MyLoadStr(m_hLibrary, IDS_OLECONT_TOOLTIP), psText); });
}

HRESULT STDMETHODCALLTYPE RvXOleContainerObject::SetOptionString(BSTR sOption, BSTR sText) {
    if (!BstrEquals(sOption, kOptionProjectPath)) return S_OK;  // unknown names change nothing
    // Out of memory leaves the caption as it was; the answer is S_OK in every case.
    (void)CatchReturn([&] {
        SetProjectPath(std::wstring(sText ? sText : L"", SysStringLen(sText)));
        return S_OK;
    });
    return S_OK;
}

// ---- Options ---------------------------------------------------------------

HRESULT STDMETHODCALLTYPE RvXOleContainerObject::SetOption(INT_PTR nOption, INT_PTR nValue) {
    switch (nOption) {
        case RvOption::Language: m_nLanguage = INT32(nValue); break;
        case RvOption::Debug: m_nDebug = INT32(nValue); break;
        case RvOption::CatchWidth: m_nCatchWidth = INT32(nValue); break;
        case RvOption::Placement: m_nPlacement = INT32(nValue); break;
        case RvOption::ResourceModule: m_hLibrary = reinterpret_cast<HMODULE>(nValue); break;
        case RvOption::DeviceContext: m_hDC = reinterpret_cast<HDC>(nValue); break;
        default: return E_NOTIMPL;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE RvXOleContainerObject::GetOption(INT32 nOption, INT_PTR* pnValue) {
    INT_PTR value = 0;
    switch (nOption) {
        case RvOption::UsableInCell: value = m_nUsableInCell; break;
        case RvOption::UsableAsObject: value = m_nUsableAsObject; break;
        case RvOption::HelpContext: value = kOleContainerHelpContext; break;
        // Answered without a value: nothing is written through pnValue, so
        // a null one is no fault and gets the same S_OK.
        case RvOption::QueryAnsweredWithoutValue: return S_OK;
        case RvOption::QueryAnsweredOne: value = kQueryAnsweredOne; break;
        case RvOption::RibbonSmallBitmap:
            value = RibbonBitmap(m_hLibrary, RES_OLECONT_RIBBON_SMALL, kRibbonSmall);
            break;
        case RvOption::RibbonLargeBitmap:
            value = RibbonBitmap(m_hLibrary, RES_OLECONT_RIBBON_LARGE, kRibbonLarge);
            break;
        default: return E_NOTIMPL;
    }
    if (!pnValue) return E_POINTER;
    *pnValue = value;
    return S_OK;
}

// ---- Fixed answers -----------------------------------------------------------

HRESULT STDMETHODCALLTYPE RvXOleContainerObject::IsProjectSupported(INT32, bool* pbSupported) {
    if (!pbSupported) return E_POINTER;
    *pbSupported = true;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE RvXOleContainerObject::IsSetFontSupported(bool* pbSupported) {
    if (!pbSupported) return E_POINTER;
    *pbSupported = false;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE RvXOleContainerObject::GetErrorcode() { return S_OK; }
HRESULT STDMETHODCALLTYPE RvXOleContainerObject::AllowPageBreak() { return S_FALSE; }
HRESULT STDMETHODCALLTYPE RvXOleContainerObject::SetFont(const LOGFONTW*, UINT32, UINT32) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE RvXOleContainerObject::OnDeclareChartRow(BSTR) { return S_FALSE; }
HRESULT STDMETHODCALLTYPE RvXOleContainerObject::CanCreateObjectFromType(INT32, BSTR, RECT*) { return S_FALSE; }

}  // namespace rv
