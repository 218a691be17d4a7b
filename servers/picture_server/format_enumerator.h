// An enumerator over a fixed list of FORMATETC entries, for
// IDataObject::EnumFormatEtc.
#pragma once

#include <objidl.h>

#include "picture_server/module_count.h"

namespace picture_server {

class FormatEnumerator final : public ServerObject<FormatEnumerator, IEnumFORMATETC> {
public:
    // `formats` must outlive every enumerator made from it (static data).
    static HRESULT Create(const FORMATETC* formats, ULONG count, ULONG position, IEnumFORMATETC** out);

    STDMETHODIMP Next(ULONG count, FORMATETC* formats, ULONG* fetched) override;
    STDMETHODIMP Skip(ULONG count) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumFORMATETC** out) override;

private:
    friend ComBase;
    FormatEnumerator(const FORMATETC* formats, ULONG count, ULONG position)
        : m_formats(formats), m_count(count), m_position(position) {}
    ~FormatEnumerator() = default;

    const FORMATETC* m_formats;
    ULONG m_count;
    ULONG m_position;
};

}  // namespace picture_server
