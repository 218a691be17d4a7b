#include "picture_server/format_enumerator.h"

#include <new>

namespace picture_server {

HRESULT FormatEnumerator::Create(const FORMATETC* formats, ULONG count, ULONG position, IEnumFORMATETC** out) {
    if (!out) return E_POINTER;
    auto* made = new (std::nothrow) FormatEnumerator(formats, count, position);
    *out = made;
    if (!made) return E_OUTOFMEMORY;
    made->AddRef();
    return S_OK;
}

HRESULT FormatEnumerator::Next(ULONG count, FORMATETC* formats, ULONG* fetched) {
    // A caller asking for more than one entry must take the fetched count, since a short answer
    // could not be told otherwise.
    if (!formats || (count > 1 && !fetched)) return E_POINTER;
    ULONG given = 0;
    while (given < count && m_position < m_count) formats[given++] = m_formats[m_position++];
    if (fetched) *fetched = given;
    return given == count ? S_OK : S_FALSE;
}

HRESULT FormatEnumerator::Skip(ULONG count) {
    // Comparing with what is left, rather than adding first, avoids overflow: at position 2 of 5,
    // Skip(10) moves to 5 and answers S_FALSE.
    const ULONG left = m_count - m_position;
    m_position += count < left ? count : left;
    return count <= left ? S_OK : S_FALSE;
}

HRESULT FormatEnumerator::Reset() {
    m_position = 0;
    return S_OK;
}

HRESULT FormatEnumerator::Clone(IEnumFORMATETC** out) { return Create(m_formats, m_count, m_position, out); }

}  // namespace picture_server
