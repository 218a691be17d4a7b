// The host engine stand-in: the base interface a report object is bound to,
// with the host interfaces it can be asked for. A caller switches on exactly
// the interfaces the host offers; every query, reference and call is counted.
#pragma once

#include <frame/host_interfaces.h>
#include <common/holders.h>

#include <atomic>

namespace rvhost {

// What the engine can be asked for besides IUnknown and IRvBase.
enum class HostInterface { Rv20, NtfySink, NtfySink2, Font, CoordinatePackage, Count };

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

class HostEngine final : public rv::IRvBase,
                         public rv::IRV20,
                         public rv::IRvNtfySink,
                         public rv::IRvNtfySink2,
                         public rv::IRvFont,
                         public rv::IRvCoordinatePackage {
public:
    // A new engine holding one reference, the caller's. It offers only
    // IUnknown and IRvBase until interfaces are switched on.
    static Microsoft::WRL::ComPtr<HostEngine> Create();

    void Offer(HostInterface which, bool offered = true);
    void OfferAll();

    LONG References() const { return m_nRef.load(); }
    // QueryInterface calls for an interface, answered or refused.
    int Queries(HostInterface which) const;
    int Calls(HostCall which) const;
    // The parsed-formula handle most recently passed to fnRvExprFree, with its job.
    rv::RVEXPR LastFreedExpr() const { return m_lastFreedExpr; }
    rv::RVJOB LastFreedJob() const { return m_lastFreedJob; }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** obj) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IRV20
    HRESULT STDMETHODCALLTYPE fnRvDlgEditLineExW(rv::RVJOB, HWND, LPWSTR, INT32, UINT32, LPCWSTR, rv::RVBOOL32,
                                                 rv::scRvDlgEditLineExParams12a*) override;
    rv::RVEXPR STDMETHODCALLTYPE fnRvExprParseW(rv::RVJOB, LPCWSTR, rv::RVBOOL32) override;
    HRESULT STDMETHODCALLTYPE fnRvExprFree(rv::RVJOB, rv::RVEXPR) override;
    INT32 STDMETHODCALLTYPE fnRvExprEvaluateVar(rv::RVJOB, rv::RVEXPR, VARIANT*, INT32) override;

    // IRvNtfySink
    HRESULT STDMETHODCALLTYPE InvokeHelp(INT32) override;
    // IRvNtfySink2
    HRESULT STDMETHODCALLTYPE ConvertToGlobal(BSTR*) override;
    // IRvFont
    HRESULT STDMETHODCALLTYPE SetDefault() override;
    HRESULT STDMETHODCALLTYPE Select(HDC) override;
    HRESULT STDMETHODCALLTYPE Deselect(HDC) override;
    // IRvCoordinatePackage
    HRESULT STDMETHODCALLTYPE ScalarSCMToUnit(INT32*) override;

private:
    HostEngine() = default;
    void Count(HostCall which) { ++m_calls[int(which)]; }

    std::atomic<LONG> m_nRef{0};
    std::atomic<bool> m_offered[int(HostInterface::Count)] = {};
    std::atomic<int> m_queries[int(HostInterface::Count)] = {};
    std::atomic<int> m_calls[int(HostCall::Count)] = {};
    std::atomic<rv::RVEXPR> m_nextExpr{1};
    rv::RVEXPR m_lastFreedExpr = 0;
    rv::RVJOB m_lastFreedJob = 0;
};

// The host's notification sink for one report object.
class ObjectSink final : public rv::IRvXObjectNtfySink {
public:
    static Microsoft::WRL::ComPtr<ObjectSink> Create();

    LONG References() const { return m_nRef.load(); }
    int UpdateViews() const { return m_updateViews.load(); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** obj) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE UpdateView(INT32 nReason, BOOL bRedraw) override;

private:
    ObjectSink() = default;
    std::atomic<LONG> m_nRef{0};
    std::atomic<int> m_updateViews{0};
};

}  // namespace rvhost
