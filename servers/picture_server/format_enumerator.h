// An enumerator over a fixed list of FORMATETC entries, for
// IDataObject::EnumFormatEtc.
#pragma once

#include <objidl.h>

#include <atomic>

namespace picture_server {

class FormatEnumerator final : public IEnumFORMATETC {
public:
    // `formats` must outlive every enumerator made from it (static data).
    static HRESULT Create(const FORMATETC* formats, ULONG count, ULONG position, IEnumFORMATETC** out);

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP Next(ULONG count, FORMATETC* formats, ULONG* fetched) override;
    STDMETHODIMP Skip(ULONG count) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumFORMATETC** out) override;

private:
    FormatEnumerator(const FORMATETC* formats, ULONG count, ULONG position);
    ~FormatEnumerator();

    std::atomic<ULONG> m_refs{1};
    const FORMATETC* m_formats;
    ULONG m_count;
    ULONG m_position;
};

}  // namespace picture_server
