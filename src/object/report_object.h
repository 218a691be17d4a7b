// The OLE container report object, driven by the host through IRvXObject.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <oleidl.h>

#include <cstdint>
#include <memory>
#include <string>

#include "common/holders.h"
#include "common/module_object.h"
#include "container/ole_container.h"
#include "common/host_interfaces.h"
#include "object/param_list.h"
#include "object/record_fields.h"
#include "object/stored_block.h"

namespace rv {

// Option numbers of SetOption and GetOption.
namespace RvOption {
inline constexpr INT32 Language = 1;
inline constexpr INT32 Debug = 2;
inline constexpr INT32 CatchWidth = 3;
inline constexpr INT32 UsableInCell = 4;
inline constexpr INT32 UsableAsObject = 5;
inline constexpr INT32 Placement = 6;
inline constexpr INT32 ResourceModule = 7;
inline constexpr INT32 HelpContext = 11;
inline constexpr INT32 DeviceContext = 13;
// Two the host asks whose meaning it keeps to itself: the object gives the
// fixed answers it is known to give.
inline constexpr INT32 QueryAnsweredWithoutValue = 18;  // S_OK, nothing written
inline constexpr INT32 QueryAnsweredOne = 26;           // S_OK, 1
inline constexpr INT32 RibbonSmallBitmap = 38;
inline constexpr INT32 RibbonLargeBitmap = 39;
}  // namespace RvOption

// The print states of a report object, as the host asks them (PrintWaiting,
// PrintUnfinished, PrintFinished, PrintPastFinished).
enum class PrintState : INT32 { Waiting = 0, Unfinished = 1, Finished = 2, PastFinished = 3 };

// Menu identifiers of EditPart that open the configuration dialog.
inline constexpr UINT32 kEditPartMenuProperties = 10001;
inline constexpr UINT32 kEditPartMenuContent = 10002;

// Help context shared by option 11 and the configuration dialog's help.
inline constexpr INT32 kOleContainerHelpContext = 673;

class RvXOleContainerObject;

// Runs the configuration dialog for `object`, owned by `owner` (none: no
// owner); the dialog's result (kDialogOk for OK). The dialog lives a layer
// above the object: the module installs its runner at start-up.
using ConfigDialogRunner = INT_PTR (*)(RvXOleContainerObject& object, HWND owner);
void InstallConfigDialog(ConfigDialogRunner runner);

// Its IUnknown is the advise sink's.
class RvXOleContainerObject final : public ModuleObject<RvXOleContainerObject, IAdviseSink, IRvXObject> {
public:
    // A new object in its default state, holding one reference (the caller's);
    // null when it cannot be made.
    static IRvXObject* CreateNew() noexcept;

    // IRvXObject
    HRESULT STDMETHODCALLTYPE SetRVJob(RVJOB hRVJob, IRvBase* pInfo) override;
    HRESULT STDMETHODCALLTYPE GetName(BSTR* pbsName) override;
    HRESULT STDMETHODCALLTYPE GetDescr(BSTR* pbsDescr) override;
    HRESULT STDMETHODCALLTYPE GetIcon(HICON* phIcon) override;
    HRESULT STDMETHODCALLTYPE IsProjectSupported(INT32 nProjType, bool* pbSupported) override;
    HRESULT STDMETHODCALLTYPE SetOption(INT_PTR nOption, INT_PTR nValue) override;
    HRESULT STDMETHODCALLTYPE GetOption(INT32 nOption, INT_PTR* pnValue) override;
    HRESULT STDMETHODCALLTYPE SetOptionString(BSTR sOption, BSTR sText) override;
    HRESULT STDMETHODCALLTYPE GetOptionString(BSTR sOption, BSTR* psText) override;
    HRESULT STDMETHODCALLTYPE SetParameters(IStream* pIStream) override;
    HRESULT STDMETHODCALLTYPE GetParameters(IStream* pIStream) override;
    HRESULT STDMETHODCALLTYPE Clone(IRvXObject** RvXObject) override;
    HRESULT STDMETHODCALLTYPE FirstCreation(HWND hWndParent) override;
    HRESULT STDMETHODCALLTYPE GetMinDimensionsSCM(bool bForNew, SIZE* ptMinSize) override;
    HRESULT STDMETHODCALLTYPE Show(HDC hDC, const RECT* prcPaint, UINT_PTR hExportProfJob, LPCWSTR hExportProfList,
                                   INT32 nExportVerbosity, INT32 nDestination, bool bSelected) override;
    HRESULT STDMETHODCALLTYPE GetTrueRec(RECT* prc) override;
    HRESULT STDMETHODCALLTYPE GetErrorcode() override;
    HRESULT STDMETHODCALLTYPE AllowPageBreak() override;
    HRESULT STDMETHODCALLTYPE ResetPrintState() override;
    HRESULT STDMETHODCALLTYPE ForceResetPrintState() override;
    HRESULT STDMETHODCALLTYPE PrintWaiting() override;
    HRESULT STDMETHODCALLTYPE PrintUnfinished() override;
    HRESULT STDMETHODCALLTYPE PrintFinished() override;
    HRESULT STDMETHODCALLTYPE PrintPastFinished() override;
    HRESULT STDMETHODCALLTYPE SetNtfySink(IRvXObjectNtfySink* pNtfySink) override;
    HRESULT STDMETHODCALLTYPE Edit(HWND hWnd, POINT ptMouse) override;
    HRESULT STDMETHODCALLTYPE ClearEditPartInfo() override;
    HRESULT STDMETHODCALLTYPE CanEditPart(POINT ptMouse, HMENU* phMenu) override;
    HRESULT STDMETHODCALLTYPE EditPart(HWND hWnd, POINT ptMouse, UINT32 nMenuID) override;
    HRESULT STDMETHODCALLTYPE CancelEditPart() override;
    HRESULT STDMETHODCALLTYPE OnDragDrop(IDataObject* pDataObj, UINT32 grfKeyState, POINT p, UINT32* pdwEffect,
                                         bool bQuery) override;
    HRESULT STDMETHODCALLTYPE IsSetFontSupported(bool* pbSupported) override;
    HRESULT STDMETHODCALLTYPE SetFont(const LOGFONTW* pLF, UINT32 nSize, UINT32 rgbColor) override;
    HRESULT STDMETHODCALLTYPE OnObject(HDC hDC, POINT ptMouse) override;
    HRESULT STDMETHODCALLTYPE InObject(HDC hDC, POINT ptMouse) override;
    HRESULT STDMETHODCALLTYPE CalcDistanceToFrame(HDC hDC, POINT ptMouse, UINT32* pnDistance) override;
    HRESULT STDMETHODCALLTYPE OnMouseMove(HDC hDC, POINT ptMouse, HCURSOR* phCrs) override;
    HRESULT STDMETHODCALLTYPE OnMouseLButton(HDC hDC, POINT ptMouse, HWND hWnd) override;
    HRESULT STDMETHODCALLTYPE OnDeclareChartRow(BSTR sTableName) override;
    HRESULT STDMETHODCALLTYPE CanCreateObjectFromType(INT32 nRVType, BSTR sVarName, RECT* prcCreate) override;
    HRESULT STDMETHODCALLTYPE GetVarSizeInfo(HDC hDC, RECT* prcSpaceAvailable, INT32* pnMinHeight,
                                             INT32* pnIdealHeight) override;

    // IAdviseSink
    void STDMETHODCALLTYPE OnDataChange(FORMATETC* pFormatetc, STGMEDIUM* pStgmed) override;
    void STDMETHODCALLTYPE OnViewChange(DWORD dwAspect, LONG lindex) override;
    void STDMETHODCALLTYPE OnRename(IMoniker* pmk) override;
    void STDMETHODCALLTYPE OnSave() override;
    void STDMETHODCALLTYPE OnClose() override;

    // Content state kept in step with the parameter record.
    TOLEContentType ContentType() const { return m_ContentType; }
    void SetContentType(TOLEContentType type);
    bool ContentProvided() const { return m_bContentProvided; }
    void SetContentProvided(bool provided);
    const TParamList& ParamList() const { return m_ParamList; }

    // ---- Content and container ---------------------------------------------------
    // The object's container, made on first use; never null (memory running
    // out throws, as everywhere in the module).
    TOleContainer* GetOleContainer();
    // The container if one was made; never makes one.
    TOleContainer* OleContainerIfAny() const { return m_OleContainer.get(); }
    // Applies the container options: the caption, content (not iconic) shown.
    void SetContainerOptions(TOleContainer& container);
    // The string content: the file name (ctFile) or the formula (ctFormula).
    std::wstring GetStringContent() const;
    // Stores the string content (formulas in the host's global form) and
    // refreshes the content. U+0017 and U+0000 are removed: they would end a
    // field or the record.
    void SetStringContent(const std::wstring& text);
    bool FitToFrame() const { return m_bFitToFrame; }
    // Sets the flag only; the stored record keeps its fit-to-frame text.
    void SetFitToFrame(bool fit) { m_bFitToFrame = fit; }
    // Registers (true) or removes (false) the object as advise sink of its OLE
    // object's view.
    void SetViewAdviseSink(bool set);
    // True while the OLE object's view holds the object as its advise sink.
    bool AdviseSinkSet() const { return m_bAdviseSinkSet; }
    // For ctFile and ctFormula: makes the OLE object anew from the named file,
    // or from the file the formula names, when that file exists.
    void UpdateContent();

    // ---- Design-time editing --------------------------------------------------------
    // Runs the configuration dialog owned by hWnd (none: no owner): 0 when the
    // user confirmed it with OK, otherwise 1.
    INT32 PropertiesDialog(HWND hWnd);
    RVJOB Job() const { return m_RVJob; }
    // The host's resource module (option 7).
    HMODULE ResourceModule() const { return m_hLibrary; }
    INT32 Placement() const { return m_nPlacement; }
    Microsoft::WRL::ComPtr<IRvNtfySink> GetNtfySink() const;

    // Host interfaces, asked of the bound base interface for one use; null
    // when no base interface is bound or the host refuses.
    Microsoft::WRL::ComPtr<IRV20> GetAPIWrapper() const;
    Microsoft::WRL::ComPtr<IRvNtfySink2> GetNtfySink2() const;
    Microsoft::WRL::ComPtr<IRvFont> GetFont() const;
    Microsoft::WRL::ComPtr<IRvCoordinatePackage> GetCoordinatePackage() const;

    // The rectangle of the latest Show, in that call's logical coordinates.
    const RECT& Workspace() const { return m_rcWorkspace; }

private:
    friend ComBase;
    friend struct ReportObjectTestAccess;  // white-box tests set the frame of the latest Show

    RvXOleContainerObject();
    // A copy of base: settings and parameter record, without host bindings.
    explicit RvXOleContainerObject(const RvXOleContainerObject& base);
    ~RvXOleContainerObject();
    // A Release that leaves only the OLE object's hold on the advise sink
    // frees the container, which closes the OLE object: its release of the
    // sink destroys this object. The count Release answers.
    LONG AfterRelease(LONG left);

    // One reference on the object for the time of an operation that replaces
    // or discards its OLE object: releases of the advise sink made meanwhile
    // cannot bring the count down to the OLE object's hold alone.
    class SelfReference {
    public:
        // Out of line, so that a program that includes this header for its
        // constants needs none of the object's code.
        explicit SelfReference(RvXOleContainerObject* object);
        SelfReference(const SelfReference&) = delete;
        SelfReference& operator=(const SelfReference&) = delete;
        ~SelfReference();

    private:
        RvXOleContainerObject* m_object;
    };

    // The steps of Clone after construction: the content, its type and flag.
    HRESULT CopyContentOf(const RvXOleContainerObject& base);

    template <class T>
    Microsoft::WRL::ComPtr<T> QueryHost() const;
    // The OLE object to and from its stored block (report_object_persistence).
    HRESULT LoadContentFromBlock(const StoredBlock& block);
    // The object of the block kept, when it loads; the block then belongs to it.
    void LoadStoredBlock();
    // The block of the OLE object held as it is now: its saved bytes where
    // its storage holds them and it is unchanged since, else a new save. A
    // save that fails gives its failure; S_FALSE when there is no OLE object.
    HRESULT SaveContentToBlock(StoredBlock* block);
    // The block of the bytes the container's object was loaded from or last
    // saved as: the block kept where it is those bytes. Fails where there
    // are none (no object, or one never saved).
    HRESULT BlockOfSavedBytes(const TOleContainer& container, StoredBlock* block) const;
    // A copy takes the block its source keeps as bytes.
    void KeepStoredBlockOf(const RvXOleContainerObject& base);
    // The container's ObjectId; 0 without a container.
    std::uint32_t HeldObjectId() const;
    // Frees the parsed formula, parses the string content anew and evaluates
    // it; the text of its value, empty when there is none.
    std::wstring EvaluateFormula();
    // The caption of the container follows the project's file name.
    void SetProjectPath(const std::wstring& path);
    // What both view notifications of the OLE object do.
    void ContentViewChanged();
    HICON LoadObjectIcon() const;
    // Drawing: the placeholder text into the latest Show's rectangle, and the
    // OLE object the container holds (null when there is none).
    void ShowPlaceholder(HDC hDC);
    Microsoft::WRL::ComPtr<IOleObject> ContentObject() const;

    INT32 m_nLanguage = -1;
    INT32 m_nDebug = 0;
    INT32 m_nUsableInCell = 1;
    INT32 m_nCatchWidth = 0;
    INT32 m_nUsableAsObject = 1;
    INT32 m_nPlacement = 0;
    RECT m_rcWorkspace{0, 0, 0, 0};
    TParamList m_ParamList;
    bool m_bContentProvided = false;
    std::unique_ptr<TOleContainer> m_OleContainer;
    CriticalSection m_CriticalSection;
    bool m_bFitToFrame = true;
    bool m_bIsDestroying = false;
    bool m_bAdviseSinkSet = false;
    HDC m_hDC = nullptr;
    std::wstring m_sCaption = L"Ravelin";
    TOLEContentType m_ContentType = ctObject;
    RVEXPR m_lExpr = 0;
    HMODULE m_hLibrary = nullptr;
    Microsoft::WRL::ComPtr<IRvXObjectNtfySink> m_IRvXObjectNtfySink;
    PrintState m_nObjectState = PrintState::Waiting;
    INT32 m_CurrentPixel = 0;
    Microsoft::WRL::ComPtr<IRV20> m_IRvApiWrapper;
    Microsoft::WRL::ComPtr<IRvBase> m_IRvBase;
    RVJOB m_RVJob = 0;

    // The block last loaded or saved, or one kept as bytes because it could
    // not be loaded; written again when the OLE object cannot save itself,
    // but only while the container holds the object it belongs to: the
    // ObjectId of that object, 0 for bytes kept (valid while the container
    // holds none).
    StoredBlock m_StoredBlock;
    std::uint32_t m_nStoredBlockObjectId = 0;
};

}  // namespace rv
