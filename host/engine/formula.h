// The host's formula language, as much of it as a report object meets:
//
//   formula   := sum
//   sum       := term { "+" term }
//   term      := text | number | name | function "(" arguments ")" | "(" sum ")"
//   text      := '"' characters, a quote written twice '"'
//   number    := digits [ "." digits ]
//   name      := letter { letter | digit | "_" | "." }      (variables, any case)
//   function  := Upper(x)          the text of x in capitals
//              | If(c, a, b)       a when c is true (a number other than 0,
//                                  a text other than ""), else b
//
// "+" adds two numbers (whole numbers stay whole while they fit 32 bits) and
// joins two texts; a text and a number are joined, the number written as a
// text with "." as its decimal point. A variable evaluates to the VARIANT it
// was set to, whatever its type; an operand of "+" or Upper without a text or
// number form (null, error, object, array, ...) gives no value, as does a
// variable that is not set, an empty formula and one that does not parse.
//
// Parsed formulas are counted handles, each bound to the job it was parsed
// for. Evaluating or freeing a handle that is unknown, already freed or of
// another job is refused and counted; nothing is freed twice.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include "common/holders.h"
#include "common/host_interfaces.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace rvhost {

struct FormulaNode;

class FormulaEngine {
public:
    FormulaEngine();
    ~FormulaEngine();
    FormulaEngine(const FormulaEngine&) = delete;
    FormulaEngine& operator=(const FormulaEngine&) = delete;

    // Sets a variable (names are compared without regard to case) to a copy
    // of `value`; VT_EMPTY removes it.
    void SetVariable(std::wstring_view name, const VARIANT& value);
    void ClearVariables();

    // A new handle for `text` (null reads as empty), parsed or not: a formula
    // that does not parse gets a handle too, and evaluates to no value.
    rv::RVEXPR Parse(rv::RVJOB job, const wchar_t* text);
    // 0 with the value in *result (cleared first), kRvExprNoValue with
    // *result cleared, E_HANDLE for a refused handle and E_POINTER for a null
    // result, both leaving *result as it was.
    INT32 Evaluate(rv::RVJOB job, rv::RVEXPR handle, VARIANT* result);
    // S_OK, or E_HANDLE for a refused handle.
    HRESULT Free(rv::RVJOB job, rv::RVEXPR handle);

    // Handles parsed and not yet freed.
    int LiveFormulas() const;
    // Evaluations and frees refused because of their handle.
    int RefusedHandles() const;
    // The text most recently parsed.
    std::wstring LastParsed() const;

    // The global form of a formula: every name and function written in
    // capitals; texts in quotes stay as they are. Same length as `text`.
    static std::wstring ToGlobal(std::wstring_view text);

private:
    struct Parsed {
        rv::RVJOB job;
        std::shared_ptr<const FormulaNode> root;  // null: the formula did not parse
    };

    mutable std::mutex m_lock;
    std::map<std::wstring, rv::Variant> m_variables;  // keys in capitals
    std::map<rv::RVEXPR, Parsed> m_parsed;
    rv::RVEXPR m_nextHandle = 0x100;
    int m_refused = 0;
    std::wstring m_lastParsed;
};

}  // namespace rvhost
