// The host stand-in's formulas, called as the report object calls them:
// fnRvExprParseW, fnRvExprEvaluateVar and fnRvExprFree of the API wrapper,
// ConvertToGlobal of the second notification sink, UpdateView of the object
// sink. Values are real VARIANTs converted by oleaut32.
#include <wrl/client.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using Microsoft::WRL::ComPtr;
using rvhost::HostEngine;

constexpr rv::RVJOB kJob = 3;
// The result code of an evaluation that gave a value; the other code expected here for a live
// handle is kRvExprNoValue.
constexpr INT32 kValue = 0;

// QueryInterface hands over a counted reference, which the ComPtr takes and later releases. A
// refusal marks the test as failed but still returns, so callers check the pointer before they use
// it.
template <class T>
ComPtr<T> Ask(HostEngine* engine) {
    ComPtr<T> result;
    EXPECT_EQ(S_OK, engine->QueryInterface(__uuidof(T), reinterpret_cast<void**>(result.GetAddressOf())));
    return result;
}

// The length comes from the BSTR itself, so a null character inside the text is kept. A null BSTR
// is a valid empty string, and SysStringLen gives 0 for it.
std::wstring Text(BSTR s) { return std::wstring(s ? s : L"", SysStringLen(s)); }

// What one evaluation gave: its result code, the VARIANT's type and, where it
// has one, its text.
struct Outcome {
    INT32 code;
    VARTYPE type;
    std::wstring text;
};

// Takes one formula through the whole life of a handle: parse, evaluate, free. A handle is
// expected even for a formula that does not parse; the failure shows up as the code of the
// evaluation.
Outcome EvaluateOnce(rv::IRV20* api, const wchar_t* formula) {
    const rv::RVEXPR expr = api->fnRvExprParseW(kJob, formula, rv::kRvTrue);
    EXPECT_NE(0, expr);
    rv::Variant result;
    // Initializers in braces run from left to right, so the type is read after the evaluation has
    // filled the VARIANT. Changing the order of Outcome's fields would break this.
    Outcome outcome{api->fnRvExprEvaluateVar(kJob, expr, result.Get(), 0), result.Get()->vt, L""};
    rv::Variant text;
    // The invariant locale keeps the decimal point of 3.5 on every machine. VT_NULL and VT_ERROR
    // have no conversion to text, so for them the text stays empty.
    if (SUCCEEDED(VariantChangeTypeEx(text.Put(), result.Get(), LOCALE_INVARIANT, 0, VT_BSTR)))
        outcome.text = Text(text.Get()->bstrVal);
    EXPECT_EQ(S_OK, api->fnRvExprFree(kJob, expr));
    return outcome;
}

class Formulas : public ::testing::Test {
protected:
    void SetUp() override {
        engine = HostEngine::Create();
        engine->OfferAll();
        api = Ask<rv::IRV20>(engine.Get());
        ASSERT_TRUE(api);
    }
    // Runs after each test of the fixture, so a test that forgets one fnRvExprFree fails here even
    // if its own checks passed.
    void TearDown() override { EXPECT_EQ(0, engine->LiveFormulas()) << "parsed formulas left"; }

    ComPtr<HostEngine> engine;
    ComPtr<rv::IRV20> api;
};

TEST_F(Formulas, ValuesOfLiteralsOperatorsVariablesAndFunctions) {
    engine->SetVariable(L"Orders.Picture", L"C:\\pictures\\sample.bmp");
    engine->SetVariable(L"Folder", L"c:\\pictures\\");
    engine->SetVariable(L"Count", 41);
    engine->SetVariable(L"Empty", L"");
    {
        // Neither type can be given as a plain number or text, so these two variables are set from
        // VARIANTs built by hand.
        rv::Variant null;
        null.Put()->vt = VT_NULL;
        engine->SetVariable(L"Nothing", *null.Get());
        rv::Variant error;
        error.Put()->vt = VT_ERROR;
        error.Get()->scode = DISP_E_PARAMNOTFOUND;
        engine->SetVariable(L"Failure", *error.Get());
    }
    struct Case {
        const wchar_t* formula;
        INT32 code;
        VARTYPE type;
        const wchar_t* text;
    };
    // The type is checked along with the text, as it shows which rule was applied. Two whole
    // numbers add up to VT_I4, but 2147483647 + 1 no longer fits 32 bits and becomes the VT_R8
    // 2147483648. With text on either side, + joins: (1 + 2) + "x" first gives 3, then 3x.
    // Upper(12) turns a number into text, and names match whatever their case.
    const Case cases[] = {
        {L"\"C:\\pictures\\a.bmp\"", kValue, VT_BSTR, L"C:\\pictures\\a.bmp"},
        {L"\"say \"\"hi\"\"\"", kValue, VT_BSTR, L"say \"hi\""},
        {L"\"a\" + \"b\" + \"c\"", kValue, VT_BSTR, L"abc"},
        {L"1 + 2", kValue, VT_I4, L"3"},
        {L"1.5 + 2", kValue, VT_R8, L"3.5"},
        {L"2147483647 + 1", kValue, VT_R8, L"2147483648"},
        {L"\"n\" + 1.5", kValue, VT_BSTR, L"n1.5"},
        {L"7 + \"n\"", kValue, VT_BSTR, L"7n"},
        {L"(1 + 2) + \"x\"", kValue, VT_BSTR, L"3x"},
        {L"Orders.Picture", kValue, VT_BSTR, L"C:\\pictures\\sample.bmp"},
        {L"ORDERS.PICTURE", kValue, VT_BSTR, L"C:\\pictures\\sample.bmp"},
        {L"Count + 1", kValue, VT_I4, L"42"},
        {L"Upper(Folder) + \"x.bmp\"", kValue, VT_BSTR, L"C:\\PICTURES\\x.bmp"},
        {L"upper(12)", kValue, VT_BSTR, L"12"},
        {L"If(0, \"a\", \"b\")", kValue, VT_BSTR, L"b"},
        {L"If(Count, \"a\", \"b\")", kValue, VT_BSTR, L"a"},
        {L"If(Empty, 1, 2)", kValue, VT_I4, L"2"},
        {L"Empty", kValue, VT_BSTR, L""},
        // A variable keeps its type, with or without a text form.
        {L"Nothing", kValue, VT_NULL, L""},
        {L"Failure", kValue, VT_ERROR, L""},
        // No value.
        {L"Missing", rv::kRvExprNoValue, VT_EMPTY, L""},
        {L"Missing + \"x\"", rv::kRvExprNoValue, VT_EMPTY, L""},
        {L"Nothing + \"x\"", rv::kRvExprNoValue, VT_EMPTY, L""},
        {L"Upper(Failure)", rv::kRvExprNoValue, VT_EMPTY, L""},
        {L"If(Nothing, 1, 2)", rv::kRvExprNoValue, VT_EMPTY, L""},
        // Formulas that do not parse: a handle all the same, and no value.
        {L"", rv::kRvExprNoValue, VT_EMPTY, L""},
        {L"   ", rv::kRvExprNoValue, VT_EMPTY, L""},
        {L"\"unterminated", rv::kRvExprNoValue, VT_EMPTY, L""},
        {L"1 +", rv::kRvExprNoValue, VT_EMPTY, L""},
        {L"1 2", rv::kRvExprNoValue, VT_EMPTY, L""},
        {L"(1", rv::kRvExprNoValue, VT_EMPTY, L""},
        {L"Lower(\"a\")", rv::kRvExprNoValue, VT_EMPTY, L""},
        {L"If(1, 2)", rv::kRvExprNoValue, VT_EMPTY, L""},
        {L"Upper()", rv::kRvExprNoValue, VT_EMPTY, L""},
        {L"- 1", rv::kRvExprNoValue, VT_EMPTY, L""},
        {nullptr, rv::kRvExprNoValue, VT_EMPTY, L""},
    };
    for (const Case& c : cases) {
        // The null formula of the last row is passed on as it is; just the trace needs a text in
        // its place.
        SCOPED_TRACE(testing::PrintToString(c.formula ? c.formula : L"(null)"));
        const Outcome outcome = EvaluateOnce(api.Get(), c.formula);
        EXPECT_EQ(c.code, outcome.code);
        EXPECT_EQ(c.type, outcome.type);
        EXPECT_EQ(std::wstring(c.text), outcome.text);
    }
}

TEST_F(Formulas, DeepNestingIsRefusedNotOverflowed) {
    // A parser that calls itself for each parenthesis would run out of stack at 100000 levels, so
    // such a formula has to end as one without a value. The second formula shows that the limit
    // leaves room for at least 50 levels.
    const std::wstring deep = std::wstring(100000, L'(') + L"1" + std::wstring(100000, L')');
    EXPECT_EQ(rv::kRvExprNoValue, EvaluateOnce(api.Get(), deep.c_str()).code);
    const std::wstring shallow = std::wstring(50, L'(') + L"1" + std::wstring(50, L')');
    EXPECT_EQ(kValue, EvaluateOnce(api.Get(), shallow.c_str()).code);
}

TEST_F(Formulas, ALongSumIsAddedWithoutOverflow) {
    std::wstring sum = L"1";
    // The loop starts at 1 because the text already holds one number: 199999 additions give
    // 200000. The formula is long but not nested, so a limit on depth must not refuse it.
    for (int i = 1; i < 200000; ++i) sum += L"+1";
    const Outcome outcome = EvaluateOnce(api.Get(), sum.c_str());
    EXPECT_EQ(kValue, outcome.code);
    EXPECT_EQ(L"200000", outcome.text);
}

TEST_F(Formulas, VariablesAreReadWhenEvaluated) {
    // Name has no value yet, and parsing does not mind. The same handle is evaluated four times
    // below and follows the variable each time, whichever way its name is spelled.
    const rv::RVEXPR expr = api->fnRvExprParseW(kJob, L"Name + \".bmp\"", rv::kRvTrue);
    rv::Variant result;
    EXPECT_EQ(rv::kRvExprNoValue, api->fnRvExprEvaluateVar(kJob, expr, result.Put(), 0));
    engine->SetVariable(L"name", L"first");
    EXPECT_EQ(kValue, api->fnRvExprEvaluateVar(kJob, expr, result.Put(), 0));
    EXPECT_EQ(L"first.bmp", Text(result.Get()->bstrVal));
    engine->SetVariable(L"NAME", L"second");
    // The VARIANT handed in, holding the previous text, is cleared first.
    EXPECT_EQ(kValue, api->fnRvExprEvaluateVar(kJob, expr, result.Get(), 0));
    EXPECT_EQ(L"second.bmp", Text(result.Get()->bstrVal));
    rv::Variant empty;
    // An untouched VARIANT takes the value away again. The result must then be VT_EMPTY, so that
    // second.bmp is not mistaken for the answer of this evaluation.
    engine->SetVariable(L"Name", *empty.Get());
    EXPECT_EQ(rv::kRvExprNoValue, api->fnRvExprEvaluateVar(kJob, expr, result.Get(), 0));
    EXPECT_EQ(VT_EMPTY, result.Get()->vt);
    EXPECT_EQ(S_OK, api->fnRvExprFree(kJob, expr));
}

TEST_F(Formulas, HandlesAreCountedAndRefusedWhenUnknownFreedOrOfAnotherJob) {
    const rv::RVEXPR first = api->fnRvExprParseW(kJob, L"1", rv::kRvTrue);
    // This one belongs to job 4 and does not parse; it still counts as a live formula and has to
    // be freed.
    const rv::RVEXPR second = api->fnRvExprParseW(kJob + 1, L"not parsed +", rv::kRvTrue);
    EXPECT_NE(0, first);
    EXPECT_NE(0, second);
    EXPECT_NE(first, second);
    EXPECT_EQ(2, engine->LiveFormulas());
    EXPECT_EQ(L"not parsed +", engine->Formulas().LastParsed());

    // A known value to recognize afterwards: a refused evaluation must leave the caller's VARIANT
    // alone, unlike an evaluation without a value, which empties it.
    rv::Variant untouched;
    untouched.Put()->vt = VT_I4;
    untouched.Get()->lVal = 77;
    struct Refused {
        const char* name;
        rv::RVJOB job;
        rv::RVEXPR expr;
    };
    const Refused refused[] = {
        {"another job", kJob + 1, first}, {"unknown handle", kJob, first + second + 1000}, {"no handle", kJob, 0}};
    int refusals = 0;
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(E_HANDLE, api->fnRvExprEvaluateVar(r.job, r.expr, untouched.Get(), 0));
        EXPECT_EQ(VT_I4, untouched.Get()->vt);
        EXPECT_EQ(E_HANDLE, api->fnRvExprFree(r.job, r.expr));
        // Each row is refused twice, once by the evaluation and once by the free, so three rows
        // bring the counter to 6.
        refusals += 2;
        EXPECT_EQ(refusals, engine->Formulas().RefusedHandles());
        EXPECT_EQ(2, engine->LiveFormulas());
    }
    // The handle is good and the VARIANT is missing, so this is no refused handle; the count of
    // refusals + 2 below would not hold if it were.
    EXPECT_EQ(E_POINTER, api->fnRvExprEvaluateVar(kJob, first, nullptr, 0));

    EXPECT_EQ(S_OK, api->fnRvExprFree(kJob, first));
    EXPECT_EQ(1, engine->LiveFormulas());
    EXPECT_EQ(E_HANDLE, api->fnRvExprFree(kJob, first)) << "freed twice";
    EXPECT_EQ(E_HANDLE, api->fnRvExprEvaluateVar(kJob, first, untouched.Get(), 0)) << "evaluated after free";
    EXPECT_EQ(refusals + 2, engine->Formulas().RefusedHandles());
    EXPECT_EQ(S_OK, api->fnRvExprFree(kJob + 1, second));
    EXPECT_EQ(0, engine->LiveFormulas());
    // The two refused calls on the first handle came before this free, and what the engine reports
    // is the job and handle of the successful one.
    EXPECT_EQ(kJob + 1, engine->LastFreedJob());
    EXPECT_EQ(second, engine->LastFreedExpr());
}

// ---- The global form ------------------------------------------------------------

TEST_F(Formulas, ConvertToGlobalWritesNamesInCapitalsInPlace) {
    auto sink = Ask<rv::IRvNtfySink2>(engine.Get());
    ASSERT_TRUE(sink);
    struct Case {
        const wchar_t* user;
        const wchar_t* global;
    };
    // Letters between quotes keep their case. A doubled quote does not end the text, so a""b stays
    // small as a whole, and without a closing quote everything up to the end counts as text.
    const Case cases[] = {
        {L"orders.picture + \".bmp\"", L"ORDERS.PICTURE + \".bmp\""},
        {L"upper(Folder) + \"a\"\"b\" + name_2", L"UPPER(FOLDER) + \"a\"\"b\" + NAME_2"},
        {L"\"unterminated name", L"\"unterminated name"},
        {L"if(1, \"x\", y)", L"IF(1, \"x\", Y)"},
        {L"12.5", L"12.5"},
    };
    engine->SetVariable(L"Folder", L"pics\\");
    engine->SetVariable(L"name_2", L"n");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.user));
        rv::Bstr text(c.user);
        // Ownership moves to the raw pointer for the call, because the host is given the address
        // of the BSTR and could replace the string.
        BSTR raw = text.Detach();
        const BSTR before = raw;
        EXPECT_EQ(S_OK, sink->ConvertToGlobal(&raw));
        EXPECT_EQ(before, raw) << "rewritten in place";
        *text.Put() = raw;  // whatever the host left there is ours
        EXPECT_EQ(std::wstring(c.global), Text(text.Get()));
        // The global form means what the user's form meant.
        const Outcome user = EvaluateOnce(api.Get(), c.user);
        const Outcome global = EvaluateOnce(api.Get(), text.Get());
        EXPECT_EQ(user.code, global.code);
        EXPECT_EQ(user.text, global.text);
    }
    BSTR none = nullptr;
    EXPECT_EQ(S_OK, sink->ConvertToGlobal(&none));
    EXPECT_EQ(nullptr, none);
    EXPECT_EQ(E_POINTER, sink->ConvertToGlobal(nullptr));
    // The null BSTR and the null pointer are counted as well: five cases and these two make 7.
    EXPECT_EQ(int(std::size(cases)) + 2, engine->Calls(rvhost::HostCall::ConvertToGlobal));
}

// ---- The object's notification sink ---------------------------------------------

TEST(ObjectSinkCalls, CountsUpdateViewWithItsArguments) {
    auto sink = rvhost::ObjectSink::Create();
    EXPECT_EQ(0, sink->UpdateViews());
    struct Call {
        INT32 reason;
        BOOL redraw;
    };
    // The third call repeats the first, so the counter has to follow the calls and not changes of
    // the arguments.
    const Call calls[] = {{2, TRUE}, {5, FALSE}, {2, TRUE}};
    int count = 0;
    for (const Call& call : calls) {
        EXPECT_EQ(S_OK, sink->UpdateView(call.reason, call.redraw));
        EXPECT_EQ(++count, sink->UpdateViews());
        EXPECT_EQ(call.reason, sink->LastReason());
        EXPECT_EQ(call.redraw, sink->LastRedraw());
    }
}

}  // namespace
