/*
 * Turns formula text into a tree of nodes and computes a VARIANT from that tree and a set of
 * variables. The parser descends recursively and reports failure as a null node, which travels up
 * until the whole formula counts as not parsed. The engine keeps variables and trees in maps, each
 * tree under a handle bound to a job, and one mutex guards them together with the refusal count.
 * Names are put in capitals both when stored and when parsed, so that lookups match.
 */
#include "engine/formula.h"

#include "common/com_boundary.h"

#include <oleauto.h>

#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <utility>
#include <vector>

namespace rvhost {

enum class NodeKind { Literal, Variable, Add, Upper, If };

// The tree is not changed after parsing, and Evaluate relies on its shape without checking: Add
// has at least two operands, Upper exactly one, and If exactly three, in the order condition,
// then, else.
struct FormulaNode {
    explicit FormulaNode(NodeKind k) : kind(k) {}
    NodeKind kind;
    rv::Variant literal;  // Literal
    std::wstring name;    // Variable, in capitals
    std::vector<std::unique_ptr<FormulaNode>> operands;
};

namespace {

using Node = std::unique_ptr<FormulaNode>;

// The platform's conversions take their source by a non-const pointer but
// only read it.
VARIANTARG* Source(const VARIANT* v) { return const_cast<VARIANTARG*>(v); }

// Nesting deeper than this does not parse (the parser recurses).
constexpr int kDeepestNesting = 100;

constexpr wchar_t kQuote = L'"';

// Uses the invariant locale, so keys do not depend on the user's settings. If the mapping fails or
// reports another length, the text comes back unchanged; ConvertToGlobal needs that equal length
// to write in place. LCMapStringW rejects a length of 0, hence the early return.
std::wstring Capitals(std::wstring_view text) {
    std::wstring out(text);
    if (out.empty()) return out;
    std::wstring mapped(out.size(), L'\0');
    const int n = LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, out.data(), int(out.size()), mapped.data(),
                               int(mapped.size()));
    if (n == int(out.size())) out = mapped;
    return out;
}

bool IsNameStart(wchar_t c) { return std::iswalpha(c) || c == L'_'; }
bool IsNamePart(wchar_t c) { return std::iswalnum(c) || c == L'_' || c == L'.'; }
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

class Parser {
public:
    explicit Parser(std::wstring_view text) : m_text(text) {}

    // The whole text as one formula; null when it does not parse.
    Node Formula() {
        Node node = Sum();
        SkipBlanks();
        if (m_pos != m_text.size()) return nullptr;
        return node;
    }

private:
    void SkipBlanks() {
        while (m_pos < m_text.size() && std::iswspace(m_text[m_pos])) ++m_pos;
    }
    bool Take(wchar_t c) {
        SkipBlanks();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    // One term, or an Add node with every term of the sum as its operands:
    // however long the sum, the tree grows no deeper.
    Node Sum() {
        // Counts the Sum calls in progress: one for the formula itself and one for each enclosing
        // parenthesis or function call. So 99 nested parentheses reach depth 100 and parse, 100 do
        // not. A failed return leaves m_depth raised, which does not matter because its null ends
        // the whole parse.
        if (++m_depth > kDeepestNesting) return nullptr;
        Node first = Term();
        if (!first) return nullptr;
        Node sum;
        while (Take(L'+')) {
            Node next = Term();
            if (!next) return nullptr;
            // The Add node is made at the first "+" and takes the first term as operand 0. So
            // "1+2+3" becomes one Add with three operands, while "1" alone is returned as a bare
            // literal.
            if (!sum) {
                sum = std::make_unique<FormulaNode>(NodeKind::Add);
                sum->operands.push_back(std::move(first));
            }
            sum->operands.push_back(std::move(next));
        }
        --m_depth;
        return sum ? std::move(sum) : std::move(first);
    }

    Node Term() {
        SkipBlanks();
        if (m_pos >= m_text.size()) return nullptr;
        const wchar_t c = m_text[m_pos];
        if (c == kQuote) return Text();
        if (IsDigit(c)) return Number();
        if (Take(L'(')) {
            Node inner = Sum();
            return inner && Take(L')') ? std::move(inner) : nullptr;
        }
        if (IsNameStart(c)) return NameOrCall();
        return nullptr;
    }

    // Reads a quoted text, starting at its opening quote. A quote followed directly by another
    // stands for one quote and reading goes on; otherwise it ends the text. The source "a""b" thus
    // gives the three characters a"b.
    Node Text() {
        ++m_pos;  // the opening quote
        std::wstring value;
        for (;;) {
            if (m_pos >= m_text.size()) return nullptr;  // no closing quote
            const wchar_t c = m_text[m_pos++];
            if (c != kQuote) {
                value += c;
            } else if (m_pos < m_text.size() && m_text[m_pos] == kQuote) {
                value += kQuote;
                ++m_pos;
            } else {
                break;
            }
        }
        auto node = std::make_unique<FormulaNode>(NodeKind::Literal);
        VARIANT* v = node->literal.Put();
        v->vt = VT_BSTR;
        v->bstrVal = SysAllocStringLen(value.data(), UINT(value.size()));
        if (!v->bstrVal) {
            v->vt = VT_EMPTY;
            return nullptr;
        }
        return node;
    }

    Node Number() {
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() && IsDigit(m_text[m_pos])) ++m_pos;
        bool whole = true;
        if (m_pos + 1 < m_text.size() && m_text[m_pos] == L'.' && IsDigit(m_text[m_pos + 1])) {
            whole = false;
            ++m_pos;
            while (m_pos < m_text.size() && IsDigit(m_text[m_pos])) ++m_pos;
        }
        const std::wstring digits(m_text.substr(start, m_pos - start));
        const double value = std::wcstod(digits.c_str(), nullptr);
        auto node = std::make_unique<FormulaNode>(NodeKind::Literal);
        VARIANT* v = node->literal.Put();
        // The spelling decides as well as the size: 5 becomes VT_I4, while 5.0 and 2147483648
        // become VT_R8. The digits carry no sign, so there is no lower bound to check before the
        // cast.
        if (whole && value <= 2147483647.0) {
            v->vt = VT_I4;
            v->lVal = LONG(value);
        } else {
            v->vt = VT_R8;
            v->dblVal = value;
        }
        return node;
    }

    Node NameOrCall() {
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() && IsNamePart(m_text[m_pos])) ++m_pos;
        const std::wstring name = Capitals(m_text.substr(start, m_pos - start));
        if (!Take(L'(')) {
            auto node = std::make_unique<FormulaNode>(NodeKind::Variable);
            node->name = name;
            return node;
        }
        struct Function {
            const wchar_t* name;
            NodeKind kind;
            std::size_t arguments;
        };
        static constexpr Function kFunctions[] = {{L"UPPER", NodeKind::Upper, 1}, {L"IF", NodeKind::If, 3}};
        const Function* function = nullptr;
        for (const Function& f : kFunctions)
            if (name == f.name) function = &f;
        if (!function) return nullptr;
        auto node = std::make_unique<FormulaNode>(function->kind);
        do {
            Node argument = Sum();
            if (!argument) return nullptr;
            node->operands.push_back(std::move(argument));
        } while (Take(L','));
        // This count check is what lets Evaluate index the operands directly. With no argument, as
        // in UPPER(), Sum has already failed on the closing parenthesis.
        if (!Take(L')') || node->operands.size() != function->arguments) return nullptr;
        return node;
    }

    std::wstring_view m_text;
    std::size_t m_pos = 0;
    int m_depth = 0;
};

// ---- Values ---------------------------------------------------------------------

enum class Form { Text, Number, None };

// Decides what "+", Upper and conditions accept. Types not listed, such as VT_BOOL, VT_DATE,
// VT_NULL or anything with VT_BYREF, have no form and lead to no value.
Form FormOf(const VARIANT& v) {
    switch (v.vt) {
        case VT_BSTR: return Form::Text;
        case VT_I1: case VT_I2: case VT_I4: case VT_I8: case VT_INT:
        case VT_UI1: case VT_UI2: case VT_UI4: case VT_UI8: case VT_UINT:
        case VT_R4: case VT_R8: case VT_CY: case VT_DECIMAL:
            return Form::Number;
        default: return Form::None;
    }
}

// Types whose values all fit a signed 32-bit integer. VT_UI4, VT_UINT and VT_I8 are left out, so a
// numeric sum with one of them is a VT_R8, however small it is.
bool IsWhole32(const VARIANT& v) {
    switch (v.vt) {
        case VT_I1: case VT_I2: case VT_I4: case VT_INT: case VT_UI1: case VT_UI2: return true;
        default: return false;
    }
}

// The value as a text (a number with "." as decimal point); false when the
// system cannot convert it.
bool TextOf(const VARIANT& v, std::wstring& text) {
    if (v.vt == VT_BSTR) {
        text.assign(v.bstrVal ? v.bstrVal : L"", SysStringLen(v.bstrVal));
        return true;
    }
    rv::Variant converted;
    if (FAILED(VariantChangeTypeEx(converted.Put(), Source(&v), LOCALE_INVARIANT, 0, VT_BSTR))) return false;
    const BSTR s = converted.Get()->bstrVal;
    text.assign(s ? s : L"", SysStringLen(s));
    return true;
}

// Callers check FormOf first: the conversion itself would also accept a text such as "12" and turn
// it into 12.
bool NumberOf(const VARIANT& v, double& number) {
    rv::Variant converted;
    if (FAILED(VariantChangeTypeEx(converted.Put(), Source(&v), LOCALE_INVARIANT, 0, VT_R8))) return false;
    number = converted.Get()->dblVal;
    return true;
}

// Overwrites *out without clearing it, so *out must own nothing on entry. On success the BSTR
// belongs to *out; on failure *out is untouched.
bool SetText(VARIANT* out, const std::wstring& text) {
    const BSTR s = SysAllocStringLen(text.data(), UINT(text.size()));
    if (!s) return false;
    out->vt = VT_BSTR;
    out->bstrVal = s;
    return true;
}

// left + right into *out (VT_EMPTY on entry): the sum of two numbers, else
// the two joined as texts; false when either has neither form.
bool Add(const VARIANT& left, const VARIANT& right, VARIANT* out) {
    const Form a = FormOf(left), b = FormOf(right);
    if (a == Form::None || b == Form::None) return false;
    if (a == Form::Number && b == Form::Number) {
        double x = 0, y = 0;
        if (!NumberOf(left, x) || !NumberOf(right, y)) return false;
        // A double holds the sum of two 32-bit integers exactly, so the range test below is exact:
        // 2147483647 + 1 gives 2147483648, which no longer fits and is returned as VT_R8.
        const double sum = x + y;
        if (IsWhole32(left) && IsWhole32(right) && sum >= -2147483648.0 && sum <= 2147483647.0) {
            out->vt = VT_I4;
            out->lVal = LONG(sum);
        } else {
            out->vt = VT_R8;
            out->dblVal = sum;
        }
        return true;
    }
    std::wstring x, y;
    if (!TextOf(left, x) || !TextOf(right, y)) return false;
    return SetText(out, x + y);
}

// Whether a condition holds: a number other than 0, a text other than "";
// false when it has neither form.
bool Truth(const VARIANT& condition, bool& truth) {
    switch (FormOf(condition)) {
        // The length decides, not the content, so the text "0" is true.
        case Form::Text: truth = SysStringLen(condition.bstrVal) > 0; return true;
        case Form::Number: {
            double number = 0;
            if (!NumberOf(condition, number)) return false;
            truth = number != 0;
            return true;
        }
        case Form::None: break;
    }
    return false;
}

using Variables = std::map<std::wstring, rv::Variant>;

// The value of `node` into *out (VT_EMPTY on entry); false: no value.
bool Evaluate(const FormulaNode& node, const Variables& variables, VARIANT* out) {
    switch (node.kind) {
        case NodeKind::Literal: return SUCCEEDED(VariantCopy(out, Source(node.literal.Get())));
        case NodeKind::Variable: {
            const auto found = variables.find(node.name);
            return found != variables.end() && SUCCEEDED(VariantCopy(out, Source(found->second.Get())));
        }
        case NodeKind::Add: {
            // From the left: ((a + b) + c) + ...
            rv::Variant sum;
            // The order matters, since "+" joins once a text is involved: 1+2+"a" gives "3a",
            // while "a"+1+2 gives "a12".
            if (!Evaluate(*node.operands[0], variables, sum.Get())) return false;
            for (std::size_t i = 1; i < node.operands.size(); ++i) {
                rv::Variant right, next;
                if (!Evaluate(*node.operands[i], variables, right.Get())) return false;
                if (!Add(*sum.Get(), *right.Get(), next.Get())) return false;
                // Swapping the raw structs moves ownership of a BSTR instead of copying it; next
                // then holds the old subtotal.
                std::swap(*sum.Get(), *next.Get());
            }
            std::swap(*out, *sum.Get());
            return true;
        }
        case NodeKind::Upper: {
            rv::Variant argument;
            if (!Evaluate(*node.operands[0], variables, argument.Get())) return false;
            std::wstring text;
            if (FormOf(*argument.Get()) == Form::None || !TextOf(*argument.Get(), text)) return false;
            return SetText(out, Capitals(text));
        }
        case NodeKind::If: {
            rv::Variant condition;
            if (!Evaluate(*node.operands[0], variables, condition.Get())) return false;
            bool truth = false;
            if (!Truth(*condition.Get(), truth)) return false;
            // Only the chosen operand is evaluated, so a missing value in the other does no harm:
            // with X unset, IF(1,2,X) takes operand 1 and gives 2.
            return Evaluate(*node.operands[truth ? 1 : 2], variables, out);
        }
    }
    return false;
}

}  // namespace

// ---- The engine -------------------------------------------------------------------

FormulaEngine::FormulaEngine() = default;
FormulaEngine::~FormulaEngine() = default;

void FormulaEngine::SetVariable(std::wstring_view name, const VARIANT& value) {
    std::lock_guard<std::mutex> lock(m_lock);
    const std::wstring key = Capitals(name);
    if (value.vt == VT_EMPTY) {
        m_variables.erase(key);
        return;
    }
    rv::Variant& slot = m_variables.try_emplace(key).first->second;
    // try_emplace may just have created an empty slot, and an entry in the map counts as a set
    // variable. A failed copy therefore removes the entry.
    if (FAILED(VariantCopy(slot.Put(), Source(&value)))) m_variables.erase(key);
}

void FormulaEngine::ClearVariables() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_variables.clear();
}

// No memory to parse or hold the formula: no handle (0).
rv::RVEXPR FormulaEngine::Parse(rv::RVJOB job, const wchar_t* text) {
    return rv::CatchReturnValue(rv::RVEXPR(0), [&] {
        const std::wstring_view formula = text ? std::wstring_view(text) : std::wstring_view();
        // Parsing uses no engine state and runs before the lock is taken, so a long formula does
        // not hold up other threads. A null root is stored like any other.
        std::shared_ptr<const FormulaNode> root = Parser(formula).Formula();
        std::lock_guard<std::mutex> lock(m_lock);
        m_lastParsed.assign(formula);
        // Numbers count up and are not put back into use by Free, so a stale handle is refused
        // instead of reaching a newer formula.
        const rv::RVEXPR handle = m_nextHandle++;
        m_parsed.emplace(handle, Parsed{job, std::move(root)});
        return handle;
    });
}

INT32 FormulaEngine::Evaluate(rv::RVJOB job, rv::RVEXPR handle, VARIANT* result) {
    if (!result) return E_POINTER;
    // Held for the whole evaluation, so neither a Free nor a variable change on another thread can
    // touch the tree or the values in use.
    std::lock_guard<std::mutex> lock(m_lock);
    const auto found = m_parsed.find(handle);
    if (found == m_parsed.end() || found->second.job != job) {
        ++m_refused;
        return E_HANDLE;
    }
    // Comes after the handle check, so a refusal leaves *result alone. It frees the old value and
    // leaves VT_EMPTY, which the evaluation expects; *result must therefore be an initialized
    // VARIANT.
    VariantClear(result);
    const FormulaNode* root = found->second.root.get();
    // The qualified name is needed because the member Evaluate hides the free function. An
    // exception, such as one from lack of memory, counts as no value.
    if (root && rv::CatchReturnValue(false, [&] { return rvhost::Evaluate(*root, m_variables, result); })) return 0;
    VariantClear(result);
    return rv::kRvExprNoValue;
}

HRESULT FormulaEngine::Free(rv::RVJOB job, rv::RVEXPR handle) {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto found = m_parsed.find(handle);
    if (found == m_parsed.end() || found->second.job != job) {
        ++m_refused;
        return E_HANDLE;
    }
    m_parsed.erase(found);
    return S_OK;
}

int FormulaEngine::LiveFormulas() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return int(m_parsed.size());
}

int FormulaEngine::RefusedHandles() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_refused;
}

std::wstring FormulaEngine::LastParsed() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_lastParsed;
}

// Works on the raw characters without parsing: it cuts the text at each quote and capitalizes the
// runs outside quotes, so upper("a")+x becomes UPPER("a")+X. A doubled quote switches the state
// twice around an empty run and stays as written. After an unclosed quote the rest counts as
// quoted.
std::wstring FormulaEngine::ToGlobal(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size());
    bool quoted = false;
    std::size_t runStart = 0;
    // Runs one step past the last character so that the final run is written too, without adding a
    // quote.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const bool end = i == text.size();
        if (!end && text[i] != kQuote) continue;
        const std::wstring_view run = text.substr(runStart, i - runStart);
        out += quoted ? std::wstring(run) : Capitals(run);
        if (!end) out += kQuote;
        quoted = !quoted;
        runStart = i + 1;
    }
    return out;
}

}  // namespace rvhost
