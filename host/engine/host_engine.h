// The host engine stand-in: the base interface a report object is bound to,
// with the host interfaces it can be asked for. A caller switches on exactly
// the interfaces the host offers; every query, reference and call is counted.
#pragma once

#include "common/com_object.h"
#include "common/host_interfaces.h"
#include "common/holders.h"

#include "engine/formula.h"

#include <atomic>
#include <string>

namespace rvhost {

// What the engine can be asked for besides IUnknown and IRvBase.
enum class HostInterface { Rv20, NtfySink, NtfySink2, Font, CoordinatePackage, Count };

// What the formula editor (fnRvDlgEditLineExW) does when called.
enum class FormulaEditorMode {
    Dialog,  // shows the host's editor dialog to the user
    Answer,  // writes the scripted answer into the buffer, as after OK
    Cancel,  // leaves the buffer as it is, as after Cancel
    // writes the scripted answer over and over into all nMaxChars characters
    // of the buffer, without a terminator, as a faulty editor might
    FillWithoutTerminator,
};

// The arguments of the latest formula editor call, as they arrived.
struct FormulaEditorCall {
    rv::RVJOB job = 0;
    HWND parent = nullptr;
    std::wstring text;  // the buffer's text on entry
    INT32 maxChars = 0;
    UINT32 style = 0;
    std::wstring title;
    rv::RVBOOL32 placement = 0;
    bool hasParams = false;
    rv::scRvDlgEditLineExParams12a params{};
    bool hasAllowedSourceTables = false;  // _pszAllowedSourceTables was not null
    std::wstring allowedSourceTables;
};

enum class HostCall {
    ExprParse,
    ExprFree,
    ExprEvaluate,
    DlgEditLine,
    InvokeHelp,
    ConvertToGlobal,
    FontSetDefault,
    FontSelect,
    FontDeselect,
    ScalarSCMToUnit,
    Count
};

class HostEngine final
    : public rv::ComObject<HostEngine, rv::OwnedByReferences<>, rv::IRvBase, rv::When<HostInterface::Rv20, rv::IRV20>,
                           rv::When<HostInterface::NtfySink, rv::IRvNtfySink>,
                           rv::When<HostInterface::NtfySink2, rv::IRvNtfySink2>,
                           rv::When<HostInterface::Font, rv::IRvFont>,
                           rv::When<HostInterface::CoordinatePackage, rv::IRvCoordinatePackage>> {
public:
    // A new engine holding one reference, the caller's. It offers only
    // IUnknown and IRvBase until interfaces are switched on.
    static Microsoft::WRL::ComPtr<HostEngine> Create();

    void Offer(HostInterface which, bool offered = true);
    void OfferAll();
    // The font IRvFont::Select puts into a device context (none: Select
    // changes nothing), and the value ScalarSCMToUnit adds to a length.
    void UseFont(HFONT font) { m_font = font; }
    void UseMargin(INT32 margin) { m_margin = margin; }

    // QueryInterface calls for an interface, answered or refused.
    int Queries(HostInterface which) const;
    int Calls(HostCall which) const;
    // The formula editor's behaviour (the dialog until told otherwise), and
    // the text it answers with in FormulaEditorMode::Answer.
    void SetFormulaEditor(FormulaEditorMode mode, const std::wstring& answer = {});
    const FormulaEditorCall& LastFormulaEditorCall() const { return m_lastEditorCall; }
    // The help context of the latest InvokeHelp.
    INT32 LastHelpContext() const { return m_lastHelpContext; }
    // The formula language behind fnRvExprParseW, fnRvExprEvaluateVar and
    // fnRvExprFree: its variables, its live handles (a leak shows as a count
    // above zero), the handles it refused.
    FormulaEngine& Formulas() { return m_formulas; }
    void SetVariable(std::wstring_view name, const VARIANT& value) { m_formulas.SetVariable(name, value); }
    void SetVariable(std::wstring_view name, std::wstring_view text);
    void SetVariable(std::wstring_view name, INT32 number);
    int LiveFormulas() const { return m_formulas.LiveFormulas(); }

    // The parsed-formula handle most recently passed to fnRvExprFree, with its job.
    rv::RVEXPR LastFreedExpr() const { return m_lastFreedExpr; }
    rv::RVJOB LastFreedJob() const { return m_lastFreedJob; }

    // IRV20
    HRESULT STDMETHODCALLTYPE fnRvDlgEditLineExW(rv::RVJOB, HWND, LPWSTR, INT32, UINT32, LPCWSTR, rv::RVBOOL32,
                                                 rv::scRvDlgEditLineExParams12a*) override;
    rv::RVEXPR STDMETHODCALLTYPE fnRvExprParseW(rv::RVJOB, LPCWSTR, rv::RVBOOL32) override;
    HRESULT STDMETHODCALLTYPE fnRvExprFree(rv::RVJOB, rv::RVEXPR) override;
    INT32 STDMETHODCALLTYPE fnRvExprEvaluateVar(rv::RVJOB, rv::RVEXPR, VARIANT*, INT32) override;

    // IRvNtfySink
    HRESULT STDMETHODCALLTYPE InvokeHelp(INT32) override;
    // IRvNtfySink2. The text is an [in, out] BSTR: the host may rewrite it in
    // place or replace it (freeing the old one); the caller owns what *psText
    // holds afterwards. This host writes names in capitals, in place (see
    // FormulaEngine::ToGlobal). Null psText: E_POINTER; null *psText: S_OK.
    HRESULT STDMETHODCALLTYPE ConvertToGlobal(BSTR* psText) override;
    // IRvFont
    HRESULT STDMETHODCALLTYPE SetDefault() override;
    HRESULT STDMETHODCALLTYPE Select(HDC) override;
    HRESULT STDMETHODCALLTYPE Deselect(HDC) override;
    // IRvCoordinatePackage
    HRESULT STDMETHODCALLTYPE ScalarSCMToUnit(INT32*) override;

private:
    friend ComBase;
    HostEngine() = default;
    void Count(HostCall which) { ++m_calls[int(which)]; }
    // Whether the engine answers a query for `which` now; counts the query.
    bool Offers(HostInterface which);

    std::atomic<bool> m_offered[int(HostInterface::Count)] = {};
    std::atomic<int> m_queries[int(HostInterface::Count)] = {};
    std::atomic<int> m_calls[int(HostCall::Count)] = {};
    FormulaEditorMode m_editorMode = FormulaEditorMode::Dialog;
    std::wstring m_editorAnswer;
    FormulaEditorCall m_lastEditorCall;
    INT32 m_lastHelpContext = 0;
    rv::RVEXPR m_lastFreedExpr = 0;
    HFONT m_font = nullptr;
    HGDIOBJ m_fontBeforeSelect = nullptr;
    INT32 m_margin = 0;
    rv::RVJOB m_lastFreedJob = 0;
    FormulaEngine m_formulas;
};

// The host's notification sink for one report object.
class ObjectSink final : public rv::ComObject<ObjectSink, rv::OwnedByReferences<>, rv::IRvXObjectNtfySink> {
public:
    static Microsoft::WRL::ComPtr<ObjectSink> Create();

    // UpdateView calls, and the arguments of the latest (0 before the first).
    int UpdateViews() const { return m_updateViews.load(); }
    INT32 LastReason() const { return m_lastReason.load(); }
    BOOL LastRedraw() const { return m_lastRedraw.load(); }

    HRESULT STDMETHODCALLTYPE UpdateView(INT32 nReason, BOOL bRedraw) override;

private:
    ObjectSink() = default;
    std::atomic<int> m_updateViews{0};
    std::atomic<INT32> m_lastReason{0};
    std::atomic<BOOL> m_lastRedraw{0};
};

}  // namespace rvhost
