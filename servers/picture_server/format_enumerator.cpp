#include "picture_server/format_enumerator.h"

#include <new>

#include "picture_server/module_count.h"

namespace picture_server {

FormatEnumerator::FormatEnumerator(const FORMATETC* formats, ULONG count, ULONG position)
    : m_formats(formats), m_count(count), m_position(position) {
    ModuleCount::ObjectCreated();
}

FormatEnumerator::~FormatEnumerator() { ModuleCount::ObjectDestroyed(); }

HRESULT FormatEnumerator::Create(const FORMATETC* formats, ULONG count, ULONG position, IEnumFORMATETC** out) {
    if (!out) return E_POINTER;
    *out = new (std::nothrow) FormatEnumerator(formats, count, position);
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT FormatEnumerator::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IEnumFORMATETC) {
        *out = static_cast<IEnumFORMATETC*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG FormatEnumerator::AddRef() { return ++m_refs; }

ULONG FormatEnumerator::Release() {
    const ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
}

HRESULT FormatEnumerator::Next(ULONG count, FORMATETC* formats, ULONG* fetched) {
    if (!formats || (count > 1 && !fetched)) return E_POINTER;
    ULONG given = 0;
    while (given < count && m_position < m_count) formats[given++] = m_formats[m_position++];
    if (fetched) *fetched = given;
    return given == count ? S_OK : S_FALSE;
}

HRESULT FormatEnumerator::Skip(ULONG count) {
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
