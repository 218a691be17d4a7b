// The report object's content: its container, the content type and string
// content kept in step with the parameter record, the refresh that makes the
// OLE object from a file or from the file a host formula names, and the view
// notification through which the OLE object reports a changed picture.
#include <wrl/client.h>

#include "container/hidden_form.h"
#include "container/refused_classes.h"
#include "object/file_names.h"
#include "object/param_fields.h"
#include "object/variant_text.h"
#include "object/report_object.h"

namespace rv {

namespace wrl = Microsoft::WRL;

namespace {

// The reason passed to the host's UpdateView when the content's view changed.
constexpr INT32 kUpdateViewReason = 2;

}  // namespace

TOleContainer* RvXOleContainerObject::GetOleContainer() {
    if (m_OleContainer) return m_OleContainer.get();
    std::unique_ptr<TOleContainer> container = GetParentForm()->CreateContainer();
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
    std::wstring content = StorableText(text);
    if (m_ContentType == ctFormula) {
        if (auto sink = GetNtfySink2()) {
            // The host rewrites the text in place and may hand back another
            // string; the result code is not examined.
            Bstr converted(content.data(), UINT(content.size()));
            if (converted.Get()) {
                sink->ConvertToGlobal(converted.InOut());
                content = StorableText(std::wstring(converted.Get() ? converted.Get() : L"", converted.Length()));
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
    // No object of a refused class is made (killed, or no OLE object class):
    // the object held, and the block it was stored as, stay. Nor is one made
    // of a file of no class. The object made is of the class checked.
    CLSID fileClass = CLSID_NULL;
    if (RefusalOfFileClass(fileName.c_str(), &fileClass) != ClassRefusal::None) return;
    if (IsEqualCLSID(fileClass, CLSID_NULL)) return;
    SelfReference hold(this);
    // The container makes the new object first and keeps the old one when
    // that fails.
    if (SUCCEEDED(GetOleContainer()->CreateObjectFromFile(fileName, fileClass, false))) SetContentProvided(true);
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
    GetOleContainer()->SetCaption(LastPathComponent(path));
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
