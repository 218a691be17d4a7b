// The host interface declarations and the host engine stand-in: every method
// the module uses sits on its slot number when called through the raw table
// of function pointers, as the real host's binary would be called, and the
// engine answers QueryInterface for exactly the interfaces switched on.
#include <cstring>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using rv::Bstr;
using Microsoft::WRL::ComPtr;
using rv::IRvXObject;
using rvhost::HostCall;
using rvhost::HostEngine;
using rvhost::HostInterface;
using rvhost::ObjectSink;

using rvtest::kSentinelValue;
using rvtest::Sentinel;
using rvtest::kJob;

// ---- Calls through the raw function table --------------------------------------

// The function at `slot` of the table of interface pointer `self`.
template <class Fn>
Fn SlotFunction(void* self, int slot) {
    // A COM interface pointer leads to an object whose first word is the address of its function
    // table. Two steps are therefore needed: from the object to the table, then to the entry. Slot
    // 34 lies 272 bytes into the table with 8-byte pointers and 136 bytes with 4-byte ones.
    void* const* table = *static_cast<void* const* const*>(self);
    return reinterpret_cast<Fn>(table[slot]);
}

// The slot a virtual method was given, read from a pointer to it. GCC's
// pointer to a virtual member holds 1 + the method's byte offset in the table.
template <class M>
int DeclaredSlot(M method) {
    // The two words are the function part and the adjustment of the object pointer. A compiler
    // that lays this out in another size stops here instead of giving wrong slot numbers.
    static_assert(sizeof(M) == 2 * sizeof(INT_PTR), "unexpected pointer-to-member layout");
    INT_PTR raw[2];
    std::memcpy(raw, &method, sizeof raw);
    // The low bit tells the two kinds apart, as the offset of a table entry is even and 1 is added
    // to it. No expected slot is negative, so -1 fails the comparison in whichever case it turns
    // up.
    if ((raw[0] & 1) == 0) return -1;  // not a virtual method
    // For slot 34 and 8-byte pointers the word is 273: less 1 that is 272, and divided by 8 it is
    // 34.
    return int((raw[0] - 1) / INT_PTR(sizeof(void*)));
}

using CallCounts = std::vector<int>;

// A snapshot with one entry for each HostCall, indexed by its number. This needs the enumerators
// to run from 0 without gaps, with Count as the last.
CallCounts Counts(const HostEngine* engine) {
    CallCounts counts;
    for (int i = 0; i < int(HostCall::Count); ++i) counts.push_back(engine->Calls(HostCall(i)));
    return counts;
}

// Only `moved` went up, by one; every other counter stayed.
void ExpectOnlyMoved(const CallCounts& before, const CallCounts& after, HostCall moved) {
    // Looking at all counters, not just the expected one, also catches a call that reached the
    // wrong method: that one's counter goes up while the expected one stays.
    for (int i = 0; i < int(HostCall::Count); ++i) {
        const int expected = before[i] + (i == int(moved) ? 1 : 0);
        EXPECT_EQ(expected, after[i]) << "counter " << i;
    }
}

void ExpectNoneMoved(const CallCounts& before, const CallCounts& after) {
    // Used for the placeholder slots, where a moved counter would mean that a used method sits on
    // a number it should not have.
    for (int i = 0; i < int(HostCall::Count); ++i) EXPECT_EQ(before[i], after[i]) << "counter " << i;
}

// Plain stdcall signatures of the used host methods, `this` first.
using DlgEditLineExFn = HRESULT(__stdcall*)(void*, rv::RVJOB, HWND, LPWSTR, INT32, UINT32, LPCWSTR, rv::RVBOOL32,
                                            rv::scRvDlgEditLineExParams12a*);
using ExprParseFn = rv::RVEXPR(__stdcall*)(void*, rv::RVJOB, LPCWSTR, rv::RVBOOL32);
using ExprFreeFn = HRESULT(__stdcall*)(void*, rv::RVJOB, rv::RVEXPR);
using ExprEvaluateVarFn = INT32(__stdcall*)(void*, rv::RVJOB, rv::RVEXPR, VARIANT*, INT32);
using InvokeHelpFn = HRESULT(__stdcall*)(void*, INT32);
using ConvertToGlobalFn = HRESULT(__stdcall*)(void*, BSTR*);
using NoArgumentFn = HRESULT(__stdcall*)(void*);
using DeviceContextFn = HRESULT(__stdcall*)(void*, HDC);
using ScalarFn = HRESULT(__stdcall*)(void*, INT32*);
using UpdateViewFn = HRESULT(__stdcall*)(void*, INT32, BOOL);
using ReservedFn = HRESULT(__stdcall*)(void*, void*);

// IUnknown's QueryInterface proper, not the platform's typed overload.
constexpr HRESULT (STDMETHODCALLTYPE IUnknown::*kQueryInterface)(REFIID, void**) = &IUnknown::QueryInterface;

TEST(HostInterfaceSlots, DeclarationsPutTheUsedMethodsOnTheirNumbers) {
    // Just a lower bound; the check after the loop ties the constant to the slot of
    // fnRvExprEvaluateVar. With that method at 193, both together allow no other value than 194.
    static_assert(rv::kIRV20Slots >= 194, "the API wrapper has at least 194 slots");
    static_assert(rv::kIRvXObjectSlots == 44, "the report object has 44 slots");

    struct Case {
        const char* method;
        int declared;
        int expected;
    };
    // These numbers are the binary contract with the host, which calls by position. Inserting,
    // removing or moving a virtual method in a declaration shifts the ones behind it, and the
    // table names each method that moved.
    const Case cases[] = {
        {"IRV20::fnRvDlgEditLineExW", DeclaredSlot(&rv::IRV20::fnRvDlgEditLineExW), 34},
        {"IRV20::fnRvExprParseW", DeclaredSlot(&rv::IRV20::fnRvExprParseW), 77},
        {"IRV20::fnRvExprFree", DeclaredSlot(&rv::IRV20::fnRvExprFree), 81},
        {"IRV20::fnRvExprEvaluateVar", DeclaredSlot(&rv::IRV20::fnRvExprEvaluateVar), 193},
        {"IRvNtfySink::InvokeHelp", DeclaredSlot(&rv::IRvNtfySink::InvokeHelp), 3},
        {"IRvNtfySink2::ConvertToGlobal", DeclaredSlot(&rv::IRvNtfySink2::ConvertToGlobal), 9},
        {"IRvFont::SetDefault", DeclaredSlot(&rv::IRvFont::SetDefault), 4},
        {"IRvFont::Select", DeclaredSlot(&rv::IRvFont::Select), 12},
        {"IRvFont::Deselect", DeclaredSlot(&rv::IRvFont::Deselect), 13},
        {"IRvCoordinatePackage::ScalarSCMToUnit", DeclaredSlot(&rv::IRvCoordinatePackage::ScalarSCMToUnit), 7},
        {"IRvXObjectNtfySink::UpdateView", DeclaredSlot(&rv::IRvXObjectNtfySink::UpdateView), 3},
        // The report object: every method of the host's table, in its order.
        {"IRvXObject::QueryInterface", DeclaredSlot(kQueryInterface), 0},
        {"IRvXObject::AddRef", DeclaredSlot(&IRvXObject::AddRef), 1},
        {"IRvXObject::Release", DeclaredSlot(&IRvXObject::Release), 2},
        {"IRvXObject::SetRVJob", DeclaredSlot(&IRvXObject::SetRVJob), 3},
        {"IRvXObject::GetName", DeclaredSlot(&IRvXObject::GetName), 4},
        {"IRvXObject::GetDescr", DeclaredSlot(&IRvXObject::GetDescr), 5},
        {"IRvXObject::GetIcon", DeclaredSlot(&IRvXObject::GetIcon), 6},
        {"IRvXObject::IsProjectSupported", DeclaredSlot(&IRvXObject::IsProjectSupported), 7},
        {"IRvXObject::SetOption", DeclaredSlot(&IRvXObject::SetOption), 8},
        {"IRvXObject::GetOption", DeclaredSlot(&IRvXObject::GetOption), 9},
        {"IRvXObject::SetOptionString", DeclaredSlot(&IRvXObject::SetOptionString), 10},
        {"IRvXObject::GetOptionString", DeclaredSlot(&IRvXObject::GetOptionString), 11},
        {"IRvXObject::SetParameters", DeclaredSlot(&IRvXObject::SetParameters), 12},
        {"IRvXObject::GetParameters", DeclaredSlot(&IRvXObject::GetParameters), 13},
        {"IRvXObject::Clone", DeclaredSlot(&IRvXObject::Clone), 14},
        {"IRvXObject::FirstCreation", DeclaredSlot(&IRvXObject::FirstCreation), 15},
        {"IRvXObject::GetMinDimensionsSCM", DeclaredSlot(&IRvXObject::GetMinDimensionsSCM), 16},
        {"IRvXObject::Show", DeclaredSlot(&IRvXObject::Show), 17},
        {"IRvXObject::GetTrueRec", DeclaredSlot(&IRvXObject::GetTrueRec), 18},
        {"IRvXObject::GetErrorcode", DeclaredSlot(&IRvXObject::GetErrorcode), 19},
        {"IRvXObject::AllowPageBreak", DeclaredSlot(&IRvXObject::AllowPageBreak), 20},
        {"IRvXObject::ResetPrintState", DeclaredSlot(&IRvXObject::ResetPrintState), 21},
        {"IRvXObject::ForceResetPrintState", DeclaredSlot(&IRvXObject::ForceResetPrintState), 22},
        {"IRvXObject::PrintWaiting", DeclaredSlot(&IRvXObject::PrintWaiting), 23},
        {"IRvXObject::PrintUnfinished", DeclaredSlot(&IRvXObject::PrintUnfinished), 24},
        {"IRvXObject::PrintFinished", DeclaredSlot(&IRvXObject::PrintFinished), 25},
        {"IRvXObject::PrintPastFinished", DeclaredSlot(&IRvXObject::PrintPastFinished), 26},
        {"IRvXObject::SetNtfySink", DeclaredSlot(&IRvXObject::SetNtfySink), 27},
        {"IRvXObject::Edit", DeclaredSlot(&IRvXObject::Edit), 28},
        {"IRvXObject::ClearEditPartInfo", DeclaredSlot(&IRvXObject::ClearEditPartInfo), 29},
        {"IRvXObject::CanEditPart", DeclaredSlot(&IRvXObject::CanEditPart), 30},
        {"IRvXObject::EditPart", DeclaredSlot(&IRvXObject::EditPart), 31},
        {"IRvXObject::CancelEditPart", DeclaredSlot(&IRvXObject::CancelEditPart), 32},
        {"IRvXObject::OnDragDrop", DeclaredSlot(&IRvXObject::OnDragDrop), 33},
        {"IRvXObject::IsSetFontSupported", DeclaredSlot(&IRvXObject::IsSetFontSupported), 34},
        {"IRvXObject::SetFont", DeclaredSlot(&IRvXObject::SetFont), 35},
        {"IRvXObject::OnObject", DeclaredSlot(&IRvXObject::OnObject), 36},
        {"IRvXObject::InObject", DeclaredSlot(&IRvXObject::InObject), 37},
        {"IRvXObject::CalcDistanceToFrame", DeclaredSlot(&IRvXObject::CalcDistanceToFrame), 38},
        {"IRvXObject::OnMouseMove", DeclaredSlot(&IRvXObject::OnMouseMove), 39},
        {"IRvXObject::OnMouseLButton", DeclaredSlot(&IRvXObject::OnMouseLButton), 40},
        {"IRvXObject::OnDeclareChartRow", DeclaredSlot(&IRvXObject::OnDeclareChartRow), 41},
        {"IRvXObject::CanCreateObjectFromType", DeclaredSlot(&IRvXObject::CanCreateObjectFromType), 42},
        {"IRvXObject::GetVarSizeInfo", DeclaredSlot(&IRvXObject::GetVarSizeInfo), 43},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, c.declared) << c.method;
    // Catches methods added behind the last used one or a constant that was not kept up, neither
    // of which would change a slot in the table above.
    EXPECT_EQ(rv::kIRV20Slots - 1, DeclaredSlot(&rv::IRV20::fnRvExprEvaluateVar)) << "last slot of the API wrapper";
    EXPECT_EQ(rv::kIRvXObjectSlots - 1, DeclaredSlot(&IRvXObject::GetVarSizeInfo)) << "last slot of the report object";
}

// One used host method, called through the raw table of the interface the
// engine hands out for `iid`.
struct HostSlotCase {
    // The row carries all that differs between the methods, so that a single loop can ask for the
    // interface, fetch the entry, call it and check its counter.
    const char* method;
    const IID* iid;
    int slot;
    HostCall counted;
    // Gets the table entry without a type and casts it to the signature of its method. The cast
    // has to match exactly: in a 32-bit process a stdcall function removes its own arguments from
    // the stack, and a wrong count would leave the stack off balance.
    void (*call)(void* self, void* function);
};

// A new method used by the module needs a row here with its own HostCall. The calls use plausible
// arguments, but apart from the parse their answers are not looked at; what counts is which
// counter moved.
const HostSlotCase kHostSlots[] = {
    {"IRV20 34 fnRvDlgEditLineExW", &__uuidof(rv::IRV20), 34, HostCall::DlgEditLine,
     [](void* self, void* fn) {
         wchar_t text[64] = L"Picture.FileName";
         rv::scRvDlgEditLineExParams12a params{sizeof params, 0, 0, nullptr, 0};
         reinterpret_cast<DlgEditLineExFn>(fn)(self, kJob, nullptr, text, 32786, 0x10000000, L"File name formula",
                                               rv::kRvTrue, &params);
     }},
    {"IRV20 77 fnRvExprParseW", &__uuidof(rv::IRV20), 77, HostCall::ExprParse,
     [](void* self, void* fn) {
         // The one answer checked in this table: 0 would mean no handle, and a formula that is a
         // plain text in quotes has to get one.
         EXPECT_NE(0, reinterpret_cast<ExprParseFn>(fn)(self, kJob, L"\"C:\\pictures\\a.bmp\"", rv::kRvTrue))
             << "no parsed-formula handle";
     }},
    {"IRV20 81 fnRvExprFree", &__uuidof(rv::IRV20), 81, HostCall::ExprFree,
     [](void* self, void* fn) { reinterpret_cast<ExprFreeFn>(fn)(self, kJob + 2, rv::RVEXPR(0x4321)); }},
    {"IRV20 193 fnRvExprEvaluateVar", &__uuidof(rv::IRV20), 193, HostCall::ExprEvaluate,
     [](void* self, void* fn) {
         // No care is taken that handle 1 exists. The call is counted whether the engine evaluates
         // or refuses, and the VARIANT is there to receive whatever comes back.
         rv::Variant result;
         reinterpret_cast<ExprEvaluateVarFn>(fn)(self, kJob, rv::RVEXPR(1), result.Put(), 0);
     }},
    {"IRvNtfySink 3 InvokeHelp", &__uuidof(rv::IRvNtfySink), 3, HostCall::InvokeHelp,
     [](void* self, void* fn) { reinterpret_cast<InvokeHelpFn>(fn)(self, 673); }},
    {"IRvNtfySink2 9 ConvertToGlobal", &__uuidof(rv::IRvNtfySink2), 9, HostCall::ConvertToGlobal,
     [](void* self, void* fn) {
         // The string is given up before the call and taken back after it, as the method gets the
         // address of the BSTR. The wrapper then frees whatever string the call left there.
         Bstr text(L"Orders.Picture");
         BSTR raw = text.Detach();
         reinterpret_cast<ConvertToGlobalFn>(fn)(self, &raw);
         *text.Put() = raw;
     }},
    {"IRvFont 4 SetDefault", &__uuidof(rv::IRvFont), 4, HostCall::FontSetDefault,
     [](void* self, void* fn) { reinterpret_cast<NoArgumentFn>(fn)(self); }},
    {"IRvFont 12 Select", &__uuidof(rv::IRvFont), 12, HostCall::FontSelect,
     [](void* self, void* fn) {
         // CreateCompatibleDC with a null argument makes a memory device context that matches the
         // screen, so the font call gets a real one without any window.
         rv::UniqueDC dc(CreateCompatibleDC(nullptr));
         reinterpret_cast<DeviceContextFn>(fn)(self, dc.Get());
     }},
    {"IRvFont 13 Deselect", &__uuidof(rv::IRvFont), 13, HostCall::FontDeselect,
     [](void* self, void* fn) {
         rv::UniqueDC dc(CreateCompatibleDC(nullptr));
         reinterpret_cast<DeviceContextFn>(fn)(self, dc.Get());
     }},
    {"IRvCoordinatePackage 7 ScalarSCMToUnit", &__uuidof(rv::IRvCoordinatePackage), 7, HostCall::ScalarSCMToUnit,
     [](void* self, void* fn) {
         INT32 value = 2540;
         reinterpret_cast<ScalarFn>(fn)(self, &value);
     }},
};

TEST(HostInterfaceSlots, UsedMethodsAnswerAtTheirSlots) {
    auto engine = HostEngine::Create();
    engine->OfferAll();
    engine->SetFormulaEditor(rvhost::FormulaEditorMode::Cancel);  // no dialog to answer
    for (const HostSlotCase& c : kHostSlots) {
        SCOPED_TRACE(c.method);
        // Keeps the pointer exactly as QueryInterface returned it. The engine has several
        // interfaces with a table for each, and a pointer converted from the class could lead to
        // the table of another one.
        ComPtr<IUnknown> iface;
        ASSERT_EQ(S_OK, engine->QueryInterface(*c.iid, &iface));
        ASSERT_TRUE(iface);
        // Taken after QueryInterface and right before the call, so the difference belongs to this
        // one call.
        const CallCounts before = Counts(engine.Get());
        // The entry is fetched without a type here, because the signature differs from row to row
        // and is known to the row's own function.
        c.call(iface.Get(), SlotFunction<void*>(iface.Get(), c.slot));
        ExpectOnlyMoved(before, Counts(engine.Get()), c.counted);
    }
    // The interface pointers of the loop are released by now. Any other number than 1 would mean
    // that a call kept a reference or gave one back too many.
    EXPECT_EQ(1, engine->References());
}

TEST(HostInterfaceSlots, ArgumentsArriveInTheirOrder) {
    auto engine = HostEngine::Create();
    // One interface is enough for this test, which makes two calls on the same table: slot 77 to
    // get a real handle and slot 81 to give it back.
    engine->Offer(HostInterface::Rv20);
    ComPtr<rv::IRV20> api;
    ASSERT_EQ(S_OK, engine->QueryInterface(__uuidof(rv::IRV20), &api));
    ASSERT_TRUE(api);
    // The engine frees only a handle it parsed, for the job it parsed it for.
    const rv::RVEXPR expr = SlotFunction<ExprParseFn>(api.Get(), 77)(api.Get(), 17, L"1 + 2", rv::kRvTrue);
    ASSERT_NE(0, expr);
    // Swapped arguments would make the engine look up handle 17 for some other job and refuse it,
    // unless both numbers happened to be equal. S_OK together with the two recorded values shows
    // that each arrived in its place.
    const HRESULT hr = SlotFunction<ExprFreeFn>(api.Get(), 81)(api.Get(), 17, expr);
    EXPECT_EQ(S_OK, hr);
    EXPECT_EQ(17, engine->LastFreedJob());
    EXPECT_EQ(expr, engine->LastFreedExpr());
    EXPECT_EQ(0, engine->LiveFormulas());
}

TEST(HostInterfaceSlots, NotificationSinkUpdateViewAtSlotThree) {
    auto sink = ObjectSink::Create();
    ComPtr<rv::IRvXObjectNtfySink> iface;
    ASSERT_EQ(S_OK, sink->QueryInterface(__uuidof(rv::IRvXObjectNtfySink), &iface));
    ASSERT_TRUE(iface);
    EXPECT_EQ(0, sink->UpdateViews());
    // Goes through the table and not through the C++ declaration, since the report object's
    // notifications are expected at this number. The count read from the sink shows that the entry
    // was the real UpdateView.
    EXPECT_EQ(S_OK, SlotFunction<UpdateViewFn>(iface.Get(), 3)(iface.Get(), 2, TRUE));
    EXPECT_EQ(1, sink->UpdateViews());
    // Released first, so that the sink's own reference is the one left to count.
    iface.Reset();
    EXPECT_EQ(1, sink->References());
}

// Every slot between the used ones is a placeholder: calling it does nothing.
TEST(HostInterfaceSlots, SlotsBetweenTheUsedOnesAreInertPlaceholders) {
    struct Case {
        const char* name;
        const IID* iid;
        int slots;  // IUnknown's three included
        // Slots the loop leaves out, because they hold real methods that take other arguments than
        // a placeholder does.
        std::vector<int> used;
    };
    // Each table ends with its last used method, so the slot count is that number plus one: 193
    // gives 194, 9 gives 10, 13 gives 14 and 7 gives 8. Slot 3 of IRvNtfySink2 is expected to be a
    // placeholder, although the same number is InvokeHelp in IRvNtfySink.
    const Case cases[] = {
        {"IRV20", &__uuidof(rv::IRV20), rv::kIRV20Slots, {34, 77, 81, 193}},
        {"IRvNtfySink2", &__uuidof(rv::IRvNtfySink2), 10, {9}},
        {"IRvFont", &__uuidof(rv::IRvFont), 14, {4, 12, 13}},
        {"IRvCoordinatePackage", &__uuidof(rv::IRvCoordinatePackage), 8, {7}},
    };
    auto engine = HostEngine::Create();
    engine->OfferAll();
    for (const Case& c : cases) {
        ComPtr<IUnknown> iface;
        ASSERT_EQ(S_OK, engine->QueryInterface(*c.iid, &iface)) << c.name;
        // Starts at 3 because slots 0 to 2 are QueryInterface, AddRef and Release. Calling Release
        // as if it were a placeholder would drop a reference that iface still counts on.
        for (int slot = 3; slot < c.slots; ++slot) {
            bool used = false;
            for (int u : c.used) used = used || u == slot;
            if (used) continue;
            SCOPED_TRACE(testing::Message() << c.name << " slot " << slot);
            const CallCounts before = Counts(engine.Get());
            // Placeholders are called with one pointer besides the object. In a 32-bit process
            // their declarations have to agree with that, as a stdcall function clears its own
            // arguments from the stack.
            EXPECT_EQ(E_NOTIMPL, SlotFunction<ReservedFn>(iface.Get(), slot)(iface.Get(), nullptr));
            ExpectNoneMoved(before, Counts(engine.Get()));
        }
    }
}

// ---- The report object's table ---------------------------------------------------

class ReportObjectSlots : public rvtest::ModuleTest {};

using GetNameFn = HRESULT(__stdcall*)(void*, BSTR*);
using IsProjectSupportedFn = HRESULT(__stdcall*)(void*, INT32, bool*);
using GetOptionFn = HRESULT(__stdcall*)(void*, INT32, INT_PTR*);
using BoolOutFn = HRESULT(__stdcall*)(void*, bool*);
using SetFontFn = HRESULT(__stdcall*)(void*, const LOGFONTW*, UINT32, UINT32);
using OnMouseLButtonFn = HRESULT(__stdcall*)(void*, HDC, POINT, HWND);
using OnDeclareChartRowFn = HRESULT(__stdcall*)(void*, BSTR);
using CanCreateObjectFromTypeFn = HRESULT(__stdcall*)(void*, INT32, BSTR, RECT*);
using GetVarSizeInfoFn = HRESULT(__stdcall*)(void*, HDC, RECT*, INT32*, INT32*);
using CountFn = ULONG(__stdcall*)(void*);

TEST_F(ReportObjectSlots, FixedAnswersAtTheirSlots) {
    // Starts as a failure, so the check below also fails if NewObject does not write a result.
    HRESULT created = E_UNEXPECTED;
    auto object = Module().NewObject(&created);
    ASSERT_EQ(S_OK, created);
    ASSERT_TRUE(object);
    // A borrowed pointer without a reference of its own; object has to live until the last call
    // through it.
    void* self = object.Get();

    // The new object has one reference, held by object. AddRef must answer 2 and Release 1, in
    // this order: releasing first would take the count to 0 and destroy the object under test.
    EXPECT_EQ(2u, SlotFunction<CountFn>(self, 1)(self)) << "slot 1 AddRef";
    EXPECT_EQ(1u, SlotFunction<CountFn>(self, 2)(self)) << "slot 2 Release";

    Bstr name;
    EXPECT_EQ(S_OK, SlotFunction<GetNameFn>(self, 4)(self, name.Put())) << "slot 4 GetName";
    // Built with the BSTR's own length, so extra characters behind a null inside the string would
    // make the comparison fail.
    EXPECT_EQ(L"OLECONT", std::wstring(name.Get(), name.Length()));

    // Begins as the opposite of the expected answer, which proves that the method wrote it. The
    // font flag further down begins as true for the same reason.
    bool supported = false;
    EXPECT_EQ(S_OK, SlotFunction<IsProjectSupportedFn>(self, 7)(self, 3, &supported)) << "slot 7 IsProjectSupported";
    EXPECT_TRUE(supported);

    // Begins with a marker that differs from 673, so a method that answers S_OK without writing
    // the option is noticed.
    INT_PTR value = kSentinelValue;
    EXPECT_EQ(S_OK, SlotFunction<GetOptionFn>(self, 9)(self, 11, &value)) << "slot 9 GetOption";
    EXPECT_EQ(673, value);

    struct NoArgumentCase {
        int slot;
        const char* method;
        HRESULT answer;
    };
    // All of these take no argument besides the object, so one signature fits the whole table.
    // S_OK and S_FALSE both count as success for SUCCEEDED, which is why the exact code is
    // compared.
    const NoArgumentCase noArguments[] = {
        {19, "GetErrorcode", S_OK},     {20, "AllowPageBreak", S_FALSE},  {21, "ResetPrintState", S_OK},
        {22, "ForceResetPrintState", S_OK}, {23, "PrintWaiting", S_OK},   {24, "PrintUnfinished", S_FALSE},
        {25, "PrintFinished", S_FALSE}, {26, "PrintPastFinished", S_FALSE}, {29, "ClearEditPartInfo", S_OK},
        {32, "CancelEditPart", S_OK},
    };
    for (const NoArgumentCase& c : noArguments)
        EXPECT_EQ(c.answer, SlotFunction<NoArgumentFn>(self, c.slot)(self)) << "slot " << c.slot << " " << c.method;

    bool fontSupported = true;
    EXPECT_EQ(S_OK, SlotFunction<BoolOutFn>(self, 34)(self, &fontSupported)) << "slot 34 IsSetFontSupported";
    EXPECT_FALSE(fontSupported);

    LOGFONTW font{};
    // A refusal is the right answer here and agrees with slot 34, which has just said that setting
    // a font is not supported.
    EXPECT_EQ(E_NOTIMPL, SlotFunction<SetFontFn>(self, 35)(self, &font, 10, 0)) << "slot 35 SetFont";
    EXPECT_EQ(S_FALSE, SlotFunction<OnMouseLButtonFn>(self, 40)(self, nullptr, POINT{4, 5}, nullptr))
        << "slot 40 OnMouseLButton";

    Bstr table(L"Orders");
    EXPECT_EQ(S_FALSE, SlotFunction<OnDeclareChartRowFn>(self, 41)(self, table.Get())) << "slot 41 OnDeclareChartRow";
    RECT create{1, 2, 3, 4};
    EXPECT_EQ(S_FALSE, SlotFunction<CanCreateObjectFromTypeFn>(self, 42)(self, 1, table.Get(), &create))
        << "slot 42 CanCreateObjectFromType";

    RECT space{0, 0, 100, 100};
    // Two different negative numbers: the refused call must leave both outputs alone, and a swap
    // of the two would show as well.
    INT32 minHeight = -1, idealHeight = -2;
    EXPECT_EQ(E_NOTIMPL, SlotFunction<GetVarSizeInfoFn>(self, 43)(self, nullptr, &space, &minHeight, &idealHeight))
        << "slot 43 GetVarSizeInfo";
    EXPECT_EQ(-1, minHeight);
    EXPECT_EQ(-2, idealHeight);
}

// ---- The engine's QueryInterface ---------------------------------------------------

struct OfferCase {
    const char* name;
    HostInterface which;
    const IID* iid;
    // Gives the address that the engine should answer with. The engine inherits from several
    // interfaces, and each of them can lie at another address inside the object, so the conversion
    // has to name the interface instead of comparing with the engine's own address.
    void* (*expected)(HostEngine*);
};

// The interfaces that can be switched on and off. The query tests below run over this table, so an
// interface added to HostInterface is covered by them once it has a row here.
const OfferCase kOffers[] = {
    {"IRV20", HostInterface::Rv20, &__uuidof(rv::IRV20),
     [](HostEngine* e) -> void* { return static_cast<rv::IRV20*>(e); }},
    {"IRvNtfySink", HostInterface::NtfySink, &__uuidof(rv::IRvNtfySink),
     [](HostEngine* e) -> void* { return static_cast<rv::IRvNtfySink*>(e); }},
    {"IRvNtfySink2", HostInterface::NtfySink2, &__uuidof(rv::IRvNtfySink2),
     [](HostEngine* e) -> void* { return static_cast<rv::IRvNtfySink2*>(e); }},
    {"IRvFont", HostInterface::Font, &__uuidof(rv::IRvFont),
     [](HostEngine* e) -> void* { return static_cast<rv::IRvFont*>(e); }},
    {"IRvCoordinatePackage", HostInterface::CoordinatePackage, &__uuidof(rv::IRvCoordinatePackage),
     [](HostEngine* e) -> void* { return static_cast<rv::IRvCoordinatePackage*>(e); }},
};

// What one QueryInterface did to the engine.
struct QueryResult {
    HRESULT hr;
    // The pointer as it came back: an interface, null after a proper refusal, or the marker if the
    // engine wrote nothing.
    void* out;
    // Owns the reference of a successful query, so the engine's count stays raised for as long as
    // the result lives.
    ComPtr<IUnknown> held;
};

QueryResult Query(HostEngine* engine, const IID& iid) {
    QueryResult result{};
    // COM asks for the output to be set to null on failure. Starting from a marker makes a null
    // that was written differ from an output that was left as it was.
    result.out = Sentinel<void>();
    result.hr = engine->QueryInterface(iid, &result.out);
    // Just a real interface pointer is adopted. Its reference was already added by QueryInterface,
    // and the cast is possible because each COM interface begins with the methods of IUnknown.
    if (result.out && result.out != Sentinel<void>())
        result.held = rvtest::Adopt(static_cast<IUnknown*>(result.out));
    return result;
}

TEST(HostEngineQuery, AnswersExactlyTheInterfacesSwitchedOn) {
    for (const OfferCase& on : kOffers) {
        SCOPED_TRACE(testing::Message() << "switched on: " << on.name);
        auto engine = HostEngine::Create();
        engine->Offer(on.which);
        for (const OfferCase& asked : kOffers) {
            SCOPED_TRACE(testing::Message() << "asked for: " << asked.name);
            // The counter goes on from whatever it was, so the check compares with the number read
            // just before the query.
            const int queries = engine->Queries(asked.which);
            QueryResult result = Query(engine.Get(), *asked.iid);
            EXPECT_EQ(queries + 1, engine->Queries(asked.which)) << "query not counted";
            // Both loops run over the same array, so equal addresses mean the same row. With five
            // rows that makes 5 pairs that must succeed and 20 that must be refused.
            if (&asked == &on) {
                EXPECT_EQ(S_OK, result.hr);
                EXPECT_EQ(asked.expected(engine.Get()), result.out);
                // One reference is the engine's own and one is held by result; it is gone again
                // before the next interface is asked for.
                EXPECT_EQ(2, engine->References());
            } else {
                EXPECT_EQ(E_NOINTERFACE, result.hr);
                EXPECT_EQ(nullptr, result.out);
                EXPECT_EQ(1, engine->References());
            }
        }
        // Checked once more after the inner loop, when the last result has been released too.
        EXPECT_EQ(1, engine->References());
    }
}

TEST(HostEngineQuery, SwitchingOffRefusesAgain) {
    auto engine = HostEngine::Create();
    for (const OfferCase& c : kOffers) {
        SCOPED_TRACE(c.name);
        // The result is a temporary that ends with this statement, so the references asked for in
        // the loop do not add up.
        EXPECT_EQ(E_NOINTERFACE, Query(engine.Get(), *c.iid).hr);
        engine->Offer(c.which);
        EXPECT_EQ(S_OK, Query(engine.Get(), *c.iid).hr);
        engine->Offer(c.which, false);
        // Kept in a variable because two things are checked: the code and the pointer set to null.
        QueryResult refused = Query(engine.Get(), *c.iid);
        EXPECT_EQ(E_NOINTERFACE, refused.hr);
        EXPECT_EQ(nullptr, refused.out);
        // Three queries were made, of which one succeeded: refused ones are counted too.
        EXPECT_EQ(3, engine->Queries(c.which));
    }
    // Each interface was switched off explicitly in the loop above, and OfferAll has to bring them
    // all back.
    engine->OfferAll();
    for (const OfferCase& c : kOffers) {
        SCOPED_TRACE(c.name);
        QueryResult result = Query(engine.Get(), *c.iid);
        EXPECT_EQ(S_OK, result.hr);
        EXPECT_EQ(c.expected(engine.Get()), result.out);
    }
    EXPECT_EQ(1, engine->References());
}

TEST(HostEngineQuery, UnknownAndBaseAlwaysAnswered) {
    // Run with nothing and with everything switched on, as the answer for these two must not
    // depend on Offer.
    for (bool all : {false, true}) {
        SCOPED_TRACE(all ? "everything switched on" : "nothing switched on");
        auto engine = HostEngine::Create();
        if (all) engine->OfferAll();
        // COM lets clients compare IUnknown pointers to tell whether two interfaces belong to one
        // object, so the address has to be the same each time. Here it is that of the IRvBase part
        // for both interface ids.
        void* const base = static_cast<rv::IRvBase*>(engine.Get());
        for (const IID* iid : {&IID_IUnknown, &__uuidof(rv::IRvBase)}) {
            QueryResult result = Query(engine.Get(), *iid);
            EXPECT_EQ(S_OK, result.hr);
            EXPECT_EQ(base, result.out);
            EXPECT_EQ(2, engine->References());
        }
        // The counters belong to the switchable interfaces, and asking for a base must not look
        // like a query for one of them.
        for (const OfferCase& c : kOffers) EXPECT_EQ(0, engine->Queries(c.which)) << c.name;
        EXPECT_EQ(1, engine->References());
    }
}

TEST(HostEngineQuery, OtherInterfacesRefusedAndNotCounted) {
    // Even with everything switched on the engine must not claim these. Among them are interfaces
    // of the report object and of its sink, which other objects answer for, and the null id.
    const IID* const refused[] = {&IID_IDispatch,          &IID_IClassFactory,       &IID_IDataObject,
                                  &__uuidof(rv::IRvXObject),     &__uuidof(rv::IRvXInterface),   &__uuidof(rv::IRvXEnumObjects),
                                  &__uuidof(rv::IRvXObjectNtfySink), &GUID_NULL};
    auto engine = HostEngine::Create();
    engine->OfferAll();
    for (const IID* iid : refused) {
        QueryResult result = Query(engine.Get(), *iid);
        SCOPED_TRACE(testing::Message() << "interface " << std::hex << iid->Data1);
        EXPECT_EQ(E_NOINTERFACE, result.hr);
        EXPECT_EQ(nullptr, result.out);
    }
    for (const OfferCase& c : kOffers) EXPECT_EQ(0, engine->Queries(c.which)) << c.name;
    // A missing output is reported as E_POINTER both for an interface that is always answered and
    // for one that is switched on. These calls come after the counters were checked, so nothing is
    // said here about whether they count.
    EXPECT_EQ(E_POINTER, engine->QueryInterface(IID_IUnknown, nullptr));
    EXPECT_EQ(E_POINTER, engine->QueryInterface(__uuidof(rv::IRV20), nullptr));
    EXPECT_EQ(1, engine->References());
}

TEST(HostEngineQuery, ObjectSinkAnswersItsOwnInterfaceOnly) {
    auto sink = ObjectSink::Create();
    // Both ids accepted below must lead to this one address, as the sink answers IUnknown with its
    // own interface.
    void* const self = static_cast<rv::IRvXObjectNtfySink*>(sink.Get());
    for (const IID* iid : {&IID_IUnknown, &__uuidof(rv::IRvXObjectNtfySink)}) {
        ComPtr<IUnknown> held;
        EXPECT_EQ(S_OK, sink->QueryInterface(*iid, &held));
        EXPECT_EQ(self, static_cast<void*>(held.Get()));
        // The sink's own reference and the one in held, which ends with each round of the loop.
        EXPECT_EQ(2, sink->References());
    }
    // IRvBase is on this list although the engine answers it: the sink is a separate object and
    // does not share the engine's interfaces.
    for (const IID* iid : {&__uuidof(rv::IRvBase), &__uuidof(rv::IRV20), &IID_IAdviseSink}) {
        void* out = Sentinel<void>();
        EXPECT_EQ(E_NOINTERFACE, sink->QueryInterface(*iid, &out));
        EXPECT_EQ(nullptr, out);
    }
    EXPECT_EQ(E_POINTER, sink->QueryInterface(IID_IUnknown, nullptr));
    // Neither the refusals nor the call without an output may have changed the count.
    EXPECT_EQ(1, sink->References());
}

}  // namespace
