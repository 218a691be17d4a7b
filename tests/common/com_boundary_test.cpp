// The guard at the COM boundary and the answer of out strings.
#include "common/com_boundary.h"
#include "common/holders.h"
#include <gtest/gtest.h>

#include <string>
#include <system_error>

namespace {

struct ThrownCase {
    const char* name;
    void (*thrower)();
    HRESULT expected;
};

// The oversized reserve throws std::length_error, which is no bad_alloc, yet has to count as lack
// of memory too. The last row throws an int, so a guard that caught only std::exception would let
// it through.
const ThrownCase kThrown[] = {
    {"bad_alloc", [] { throw std::bad_alloc(); }, E_OUTOFMEMORY},
    {"bad_array_new_length", [] { throw std::bad_array_new_length(); }, E_OUTOFMEMORY},
    {"string beyond max_size", [] { std::wstring().reserve(std::wstring().max_size() + 1); }, E_OUTOFMEMORY},
    {"runtime_error", [] { throw std::runtime_error("broken"); }, E_UNEXPECTED},
    {"system_error", [] { throw std::system_error(std::make_error_code(std::errc::io_error)); }, E_UNEXPECTED},
    {"not an exception class", [] { throw 42; }, E_UNEXPECTED},
};

TEST(CatchReturn, EveryExceptionBecomesItsResult) {
    for (const ThrownCase& c : kThrown) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, rv::CatchReturn([&]() -> HRESULT {
                      c.thrower();
                      return S_OK;
                  }));
        // This form answers the caller's own fallback whatever was thrown. E_FAIL appears nowhere
        // in the expected column, so a mapped result could not be mistaken for it.
        EXPECT_EQ(E_FAIL, rv::CatchReturnValue(E_FAIL, [&]() -> HRESULT {
                      c.thrower();
                      return S_OK;
                  }));
    }
}

TEST(CatchReturn, AnswersOfTheBodyPassUnchanged) {
    // S_FALSE shows that a success code other than S_OK is not flattened, and the failures show
    // that a returned error is not taken for an exception.
    for (HRESULT hr : {S_OK, S_FALSE, E_NOTIMPL, E_POINTER, CLASS_E_NOAGGREGATION}) {
        EXPECT_EQ(hr, rv::CatchReturn([=] { return hr; }));
        EXPECT_EQ(hr, rv::CatchReturnValue(E_FAIL, [=] { return hr; }));
    }
    int value = 7;
    // A non-null pointer proves the body's answer came back, since the fallback here is null.
    EXPECT_EQ(&value, rv::CatchReturnValue<int*>(nullptr, [&] { return &value; }));
    EXPECT_EQ(nullptr, rv::CatchReturnValue<int*>(nullptr, []() -> int* { throw std::bad_alloc(); }));
}

TEST(ReturnBstr, HoldsTheWholeText) {
    struct Case {
        const char* name;
        std::wstring_view text;
    };
    const Case cases[] = {
        {"literal", L"OLECONT"},
        {"empty", L""},
        {"with a zero inside", std::wstring_view(L"a\0b", 3)},
        {"long", std::wstring_view(L"0123456789abcdefghijklmnopqrstuvwxyz")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rv::Bstr out;
        ASSERT_EQ(S_OK, rv::ReturnBstr(c.text, out.Put()));
        ASSERT_NE(nullptr, out.Get()) << "an empty text is an empty BSTR, not null";
        // Compared by stored length, so the case with an inner zero must give all 3 characters and
        // not stop after the first.
        EXPECT_EQ(c.text, std::wstring_view(out.Get(), out.Length()));
        EXPECT_EQ(L'\0', out.Get()[out.Length()]);
    }
}

}  // namespace
