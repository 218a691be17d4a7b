/*
 * Turns a VARIANT into text through OLE's own conversion, after turning away the kinds that have
 * no text.
 */
#include "object/variant_text.h"

#include "common/holders.h"

namespace rv {

std::wstring VariantText(const VARIANT& value) {
    const VARTYPE type = value.vt;
    // Tested before the mask below drops these flags: VT_ARRAY | VT_BSTR would otherwise pass as a
    // plain string.
    if ((type & (VT_ARRAY | VT_BYREF | VT_VECTOR)) != 0) return L"";
    switch (type & VT_TYPEMASK) {
        case VT_NULL:
        case VT_ERROR:
        case VT_DISPATCH:
        case VT_UNKNOWN:
        case VT_RECORD:
        case VT_VARIANT:
            return L"";
        default:
            break;
    }
    Variant text;
    if (FAILED(VariantChangeType(text.Put(), const_cast<VARIANT*>(&value), 0, VT_BSTR)) || text.Get()->vt != VT_BSTR) return L"";
    const BSTR s = text.Get()->bstrVal;
    return std::wstring(s ? s : L"", SysStringLen(s));
}

}  // namespace rv
