// The report object's content: its container, the content type and string
// content kept in step with the parameter record, the refresh that makes the
// OLE object from a file or from the file a host formula names, and the view
// notification through which the OLE object reports a changed picture.
#include <wrl/client.h>

#include "container/hidden_form.h"
#include "object/report_object.h"

namespace rv {

namespace wrl = Microsoft::WRL;

namespace {

// The reason passed to the host's UpdateView when the content's view changed.
constexpr INT32 kUpdateViewReason = 2;

// Characters that would end a field (U+0017) or the record (U+0000).
bool StorableCharacter(wchar_t c) { return c != L'\x17' && c != L'\0'; }

std::wstring Storable(std::wstring text) {
    std::erase_if(text, [](wchar_t c) { return !StorableCharacter(c); });
    return text;
}

// Names in the device namespace ("\\.\..."): never a file to embed.
bool InDeviceNamespace(const std::wstring& name) {
    return name.size() >= 4 && (name[0] == L'\\' || name[0] == L'/') && (name[1] == L'\\' || name[1] == L'/') &&
           name[2] == L'.' && (name[3] == L'\\' || name[3] == L'/');
}

// True when `name` names an existing file on a disk: not a directory, not a
// device (CON, NUL, "\\.\..."), links followed.
bool FileExists(const std::wstring& name) {
    if (name.empty() || InDeviceNamespace(name)) return false;
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    // Opening follows links to their target and tells a disk file from a device.
    HANDLE file = CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool exists = GetFileType(file) == FILE_TYPE_DISK;
    BY_HANDLE_FILE_INFORMATION info{};
    if (exists && GetFileInformationByHandle(file, &info))
        exists = !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    CloseHandle(file);
    return exists;
}

// The text form of a formula's value; empty for values that have none (null,
// error, objects, arrays, references) or that do not convert.
std::wstring VariantText(const VARIANT& value) {
    const VARTYPE type = value.vt;
    if ((type & (VT_ARRAY | VT_BYREF | VT_VECTOR)) != 0) return L"";
    switch (type & VT_TYPEMASK) {
        case VT_NULL:
        case VT_ERROR:
        case VT_DISPATCH:
        case VT_UNKNOWN:
        case VT_RECORD:
        case VT_VARIANT:
            return L"";
        default:
            break;
    }
    Variant text;
    if (FAILED(VariantChangeType(text.Put(), const_cast<VARIANT*>(&value), 0, VT_BSTR)) || text.Get()->vt != VT_BSTR) return L"";
    const BSTR s = text.Get()->bstrVal;
    return std::wstring(s ? s : L"", SysStringLen(s));
}

// The part of a path after its last backslash or colon.
std::wstring LastPathComponent(const std::wstring& path) {
    const auto separator = path.find_last_of(L"\\:");
    return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

}  // namespace

TOleContainer* RvXOleContainerObject::GetOleContainer() {
    if (m_OleContainer) return m_OleContainer.get();
    TForm1* form = GetParentForm();
    if (!form) return nullptr;
    std::unique_ptr<TOleContainer> container = form->CreateContainer();
    if (!container) return nullptr;
    // Whenever the OLE object goes, its hold on the advise sink goes with it.
    container->SetOnObjectReleasing([this] { m_bAdviseSinkSet = false; });
    SetContainerOptions(*container);
    m_OleContainer = std::move(container);
    return m_OleContainer.get();
}

void RvXOleContainerObject::SetContainerOptions(TOleContainer& container) {
    container.SetIconic(false);
    container.SetCaption(m_sCaption);
}

std::wstring RvXOleContainerObject::GetStringContent() const {
    return m_ParamList.Count() > RvParam::StringContent ? m_ParamList[RvParam::StringContent] : std::wstring();
}

void RvXOleContainerObject::SetStringContent(const std::wstring& text) {
    std::wstring content = Storable(text);
    if (m_ContentType == ctFormula) {
        if (auto sink = GetNtfySink2()) {
            // The host rewrites the text in place and may hand back another
            // string; the result code is not examined.
            BSTR text = SysAllocStringLen(content.data(), UINT(content.size()));
            if (text) {
                sink->ConvertToGlobal(&text);
                Bstr converted;
                *converted.Put() = text;
                content = Storable(std::wstring(converted.Get() ? converted.Get() : L"", converted.Length()));
            }
        }
    }
    m_ParamList.SetAt(RvParam::StringContent, content);
    UpdateContent();
}

void RvXOleContainerObject::SetContentType(TOLEContentType type) {
    m_ContentType = type;
    m_ParamList.SetAt(RvParam::ContentType, std::to_wstring(unsigned(type)));
}

void RvXOleContainerObject::SetContentProvided(bool provided) {
    m_bContentProvided = provided;
    m_ParamList.SetAt(RvParam::ContentProvided, provided ? L"1" : L"0");
    if (provided) SetViewAdviseSink(true);
}

std::wstring RvXOleContainerObject::EvaluateFormula() {
    auto api = GetAPIWrapper();
    if (!api) return L"";
    if (m_lExpr) {
        const RVEXPR old = std::exchange(m_lExpr, 0);
        api->fnRvExprFree(m_RVJob, old);
    }
    const std::wstring formula = GetStringContent();
    m_lExpr = api->fnRvExprParseW(m_RVJob, formula.c_str(), kRvTrue);
    Variant value;
    const INT32 result = api->fnRvExprEvaluateVar(m_RVJob, m_lExpr, value.Get(), 0);
    if (result == kRvExprNoValue) return L"";
    return VariantText(*value.Get());
}

void RvXOleContainerObject::UpdateContent() {
    std::wstring fileName;
    switch (m_ContentType) {
        case ctFile: fileName = GetStringContent(); break;
        case ctFormula: fileName = EvaluateFormula(); break;
        default: return;
    }
    if (!FileExists(fileName)) return;
    SelfReference hold(this);
    TOleContainer* container = GetOleContainer();
    if (!container) return;
    // The container makes the new object first and keeps the old one when
    // that fails.
    if (SUCCEEDED(container->CreateObjectFromFile(fileName, false))) SetContentProvided(true);
}

void RvXOleContainerObject::SetViewAdviseSink(bool set) {
    TOleContainer* container = m_OleContainer.get();
    if (!container || !container->HasObject()) return;
    wrl::ComPtr<IViewObject> view;
    if (FAILED(container->OleObjectInterface().As(&view))) return;
    SelfReference hold(this);
    IAdviseSink* const sink = static_cast<IAdviseSink*>(this);
    if (!set) m_bAdviseSinkSet = false;
    const HRESULT hr = view->SetAdvise(DVASPECT_CONTENT, 0, set ? sink : nullptr);
    // The flag tells whether the view holds the sink now; ask the view where it can tell.
    DWORD aspects = 0, flags = 0;
    wrl::ComPtr<IAdviseSink> held;
    if (SUCCEEDED(view->GetAdvise(&aspects, &flags, &held)))
        m_bAdviseSinkSet = held.Get() == sink;
    else
        m_bAdviseSinkSet = set && SUCCEEDED(hr);
}

void RvXOleContainerObject::SetProjectPath(const std::wstring& path) {
    if (path.empty()) return;
    if (TOleContainer* container = GetOleContainer()) container->SetCaption(LastPathComponent(path));
}

// ---- IAdviseSink -------------------------------------------------------------

void RvXOleContainerObject::ContentViewChanged() {
    // Never while going, and never for an object without a container: the
    // notification makes none.
    if (m_bIsDestroying || !m_OleContainer) return;
    m_OleContainer->Invalidate();
    if (m_IRvXObjectNtfySink) {
        wrl::ComPtr<IRvXObjectNtfySink> sink = m_IRvXObjectNtfySink.Get();
        sink->UpdateView(kUpdateViewReason, TRUE);
    }
}

void STDMETHODCALLTYPE RvXOleContainerObject::OnDataChange(FORMATETC*, STGMEDIUM*) { ContentViewChanged(); }
void STDMETHODCALLTYPE RvXOleContainerObject::OnViewChange(DWORD, LONG) { ContentViewChanged(); }
void STDMETHODCALLTYPE RvXOleContainerObject::OnRename(IMoniker*) {}
void STDMETHODCALLTYPE RvXOleContainerObject::OnSave() {}
void STDMETHODCALLTYPE RvXOleContainerObject::OnClose() {}

}  // namespace rv
