/*
 * Answers the host's COM interfaces with behaviour that is set up beforehand. Each HostEngine
 * interface method counts its call first, even one it then refuses. Formula calls go on to a
 * single FormulaEngine, which holds the variables and handles; the editor call either shows the
 * dialog or plays back a scripted result. Font selection and unit conversion use the font and
 * margin given earlier, and ObjectSink just records the updates it receives.
 */
#include "engine/host_engine.h"

#include <algorithm>
#include <cwchar>
#include <utility>

#include "common/com_boundary.h"

#include "engine/formula_editor.h"

namespace rvhost {

Microsoft::WRL::ComPtr<HostEngine> HostEngine::Create() { return Microsoft::WRL::ComPtr<HostEngine>(new HostEngine()); }

void HostEngine::Offer(HostInterface which, bool offered) { m_offered[int(which)] = offered; }

void HostEngine::OfferAll() {
    for (auto& offered : m_offered) offered = true;
}

void HostEngine::SetVariable(std::wstring_view name, std::wstring_view text) {
    rv::Variant value;
    VARIANT* v = value.Put();
    v->bstrVal = SysAllocStringLen(text.data(), UINT(text.size()));
    // An empty text still gets a BSTR and is set as "". If the allocation fails, the type stays
    // VT_EMPTY, and the engine then removes the variable.
    if (v->bstrVal) v->vt = VT_BSTR;
    m_formulas.SetVariable(name, *v);
}

void HostEngine::SetVariable(std::wstring_view name, INT32 number) {
    rv::Variant value;
    value.Put()->vt = VT_I4;
    value.Get()->lVal = number;
    m_formulas.SetVariable(name, *value.Get());
}

int HostEngine::Queries(HostInterface which) const { return m_queries[int(which)].load(); }
int HostEngine::Calls(HostCall which) const { return m_calls[int(which)].load(); }

bool HostEngine::Offers(HostInterface which) {
    ++m_queries[int(which)];
    return m_offered[int(which)];
}

void HostEngine::SetFormulaEditor(FormulaEditorMode mode, const std::wstring& answer) {
    m_editorMode = mode;
    m_editorAnswer = answer;
}

// The editor writes at most nMaxChars characters, the terminator included;
// S_OK when the text was edited, S_FALSE when the user cancelled.
HRESULT STDMETHODCALLTYPE HostEngine::fnRvDlgEditLineExW(rv::RVJOB hJob, HWND hWndParent, LPWSTR pszText,
                                                         INT32 nMaxChars, UINT32 nStyle, LPCWSTR pszTitle,
                                                         rv::RVBOOL32 bPlacement,
                                                         rv::scRvDlgEditLineExParams12a* pParams) {
    Count(HostCall::DlgEditLine);
    if (!pszText) return E_POINTER;
    if (nMaxChars <= 0) return E_INVALIDARG;
    try {
        FormulaEditorCall call;
        call.job = hJob;
        call.parent = hWndParent;
        // The read stops at nMaxChars, since the buffer may arrive without a terminator.
        call.text.assign(pszText, wcsnlen(pszText, size_t(nMaxChars)));
        call.maxChars = nMaxChars;
        call.style = nStyle;
        if (pszTitle) call.title = pszTitle;
        call.placement = bPlacement;
        call.hasParams = pParams != nullptr;
        if (pParams) {
            // The struct is copied as it is, so its pointers still refer to the caller's memory.
            // The table text is copied separately to stay readable after the call.
            call.params = *pParams;
            call.hasAllowedSourceTables = pParams->_pszAllowedSourceTables != nullptr;
            if (call.hasAllowedSourceTables) call.allowedSourceTables = pParams->_pszAllowedSourceTables;
        }
        // Stored before the editor writes to pszText, and as a whole: an exception while
        // collecting the arguments leaves the previous record in place.
        m_lastEditorCall = std::move(call);

        switch (m_editorMode) {
            case FormulaEditorMode::Dialog:
                return RunFormulaEditor(hWndParent, pszTitle, pszText, nMaxChars) ? S_OK : S_FALSE;
            case FormulaEditorMode::Answer: {
                // Leaves room for the terminator, which copy does not write. With nMaxChars 5 and
                // the answer HELLO!, 4 characters are copied and the terminator goes to index 4;
                // with nMaxChars 1 just the terminator is written.
                const size_t length = std::min(m_editorAnswer.size(), size_t(nMaxChars) - 1);
                m_editorAnswer.copy(pszText, length);
                pszText[length] = L'\0';
                return S_OK;
            }
            case FormulaEditorMode::Cancel: return S_FALSE;
            case FormulaEditorMode::FillWithoutTerminator:
                // An empty answer would make the modulo below divide by zero. With the answer AB
                // and nMaxChars 5 the buffer becomes ABABA.
                if (m_editorAnswer.empty()) return E_INVALIDARG;
                for (INT32 i = 0; i < nMaxChars; ++i) pszText[i] = m_editorAnswer[size_t(i) % m_editorAnswer.size()];
                return S_OK;
        }
        return S_FALSE;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

rv::RVEXPR STDMETHODCALLTYPE HostEngine::fnRvExprParseW(rv::RVJOB job, LPCWSTR formula, rv::RVBOOL32) {
    Count(HostCall::ExprParse);
    return m_formulas.Parse(job, formula);
}

HRESULT STDMETHODCALLTYPE HostEngine::fnRvExprFree(rv::RVJOB job, rv::RVEXPR expr) {
    Count(HostCall::ExprFree);
    // Recorded before the engine checks the handle, so a refused free shows here too.
    m_lastFreedJob = job;
    m_lastFreedExpr = expr;
    return m_formulas.Free(job, expr);
}

INT32 STDMETHODCALLTYPE HostEngine::fnRvExprEvaluateVar(rv::RVJOB job, rv::RVEXPR expr, VARIANT* result, INT32) {
    Count(HostCall::ExprEvaluate);
    return m_formulas.Evaluate(job, expr, result);
}

HRESULT STDMETHODCALLTYPE HostEngine::InvokeHelp(INT32 nHelpContext) {
    Count(HostCall::InvokeHelp);
    m_lastHelpContext = nHelpContext;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE HostEngine::ConvertToGlobal(BSTR* psText) {
    Count(HostCall::ConvertToGlobal);
    if (!psText) return E_POINTER;
    // SysStringLen answers 0 for a null BSTR, so null and empty texts both leave at the next line.
    const UINT length = SysStringLen(*psText);
    if (length == 0) return S_OK;
    return rv::CatchReturn([&] {
        const std::wstring global = FormulaEngine::ToGlobal({*psText, length});
        // Overwriting exactly the existing characters keeps the BSTR's stored length and its
        // terminator valid, which is why the lengths must be equal.
        if (global.size() == length) global.copy(*psText, length);
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE HostEngine::SetDefault() {
    Count(HostCall::FontSetDefault);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE HostEngine::Select(HDC hDC) {
    Count(HostCall::FontSelect);
    // Keeps the device context's former font for Deselect. There is room for one, so a Select
    // needs its Deselect before the next Select.
    if (m_font) m_fontBeforeSelect = SelectObject(hDC, m_font);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE HostEngine::Deselect(HDC hDC) {
    Count(HostCall::FontDeselect);
    if (m_fontBeforeSelect) SelectObject(hDC, std::exchange(m_fontBeforeSelect, nullptr));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE HostEngine::ScalarSCMToUnit(INT32* pnValue) {
    Count(HostCall::ScalarSCMToUnit);
    if (pnValue) *pnValue += m_margin;
    return S_OK;
}

Microsoft::WRL::ComPtr<ObjectSink> ObjectSink::Create() { return Microsoft::WRL::ComPtr<ObjectSink>(new ObjectSink()); }

HRESULT STDMETHODCALLTYPE ObjectSink::UpdateView(INT32 nReason, BOOL bRedraw) {
    m_lastReason = nReason;
    m_lastRedraw = bRedraw;
    // Counted last, so a reader that sees the new count also finds arguments at least as recent.
    ++m_updateViews;
    return S_OK;
}

}  // namespace rvhost
