// What the report object's tests share: the host's names and numbers for the
// object, readers of what the object hands out, and a fixture that makes new
// objects from the module's enumerator.
#pragma once

#include <ocidl.h>
#include <oleidl.h>
#include <zadi20.h>

#include <climits>
#include <string>
#include <vector>

#include "common/com_object.h"
#include "common/host_resource_ids.h"
#include "object/report_object.h"
#include "support/test_support.h"

namespace rvtest::report_object {

using rv::Bstr;
using Microsoft::WRL::ComPtr;
using rv::IRvXObject;
using rvhost::HostEngine;
using rvhost::ObjectSink;

// The host's resource module holds this object type's strings and pictures
// under the names of common/host_resource_ids.h; the host sets and asks the
// options of rv::RvOption.

inline std::wstring Text(const Bstr& s) { return std::wstring(s.Get() ? s.Get() : L"", s.Length()); }

// String `id` of `module` as the platform holds it, read in place (no buffer
// of ours, so no cut).
std::wstring ResourceString(HMODULE module, UINT id);

// A shared image of the resource module, as the platform hands it out.
HANDLE SharedImage(HMODULE module, const char* name, UINT type, int size);

SIZE BitmapSize(HBITMAP bitmap);

// Size of an icon from its bitmaps. The bitmaps GetIconInfo makes are ours
// to delete; the icon itself is not.
SIZE IconSize(HICON icon);

inline bool SameSize(SIZE a, SIZE b) { return a.cx == b.cx && a.cy == b.cy; }

// The pixels of a bitmap as 32-bit values, top row first; empty when it
// cannot be read.
std::vector<DWORD> Pixels(HBITMAP bitmap);

// Sets the controls library's display mode for as long as it lives.
class DialogboxMode {
public:
    explicit DialogboxMode(DWORD mode) { CtlTestSetDialogboxMode(mode); }
    DialogboxMode(const DialogboxMode&) = delete;
    DialogboxMode& operator=(const DialogboxMode&) = delete;
    ~DialogboxMode() { CtlTestSetDialogboxMode(0); }
};

// A data object that only counts references; every data operation fails.
class CountingDataObject final : public rv::ComObject<CountingDataObject, rv::OwnedByReferences<>, IDataObject> {
public:
    static ComPtr<CountingDataObject> Create() { return ComPtr<CountingDataObject>(new CountingDataObject()); }
    int DataCalls() const { return m_dataCalls; }

    HRESULT STDMETHODCALLTYPE GetData(FORMATETC*, STGMEDIUM*) override { return Refuse(); }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return Refuse(); }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC*) override { return Refuse(); }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return Refuse(); }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return Refuse(); }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return Refuse(); }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return Refuse(); }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return Refuse(); }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return Refuse(); }

private:
    CountingDataObject() = default;
    HRESULT Refuse();
    int m_dataCalls = 0;
};

class ReportObject : public rvtest::ModuleTest {
protected:
    void SetUp() override;

    HMODULE Resources() const { return m_resources.Get(); }

    // A new object from the module's enumerator, held once by the test.
    ComPtr<IRvXObject> NewObject();

    // A new object reading from the host's resource module.
    ComPtr<IRvXObject> NewObjectWithResources();

private:
    rv::UniqueModule m_resources;
};

// Modules that hold none of the object's resources, and a handle that is no
// module at all.
struct ForeignModule {
    const char* name;
    HMODULE handle;
};

std::vector<ForeignModule> ForeignModules();

std::wstring Descr(IRvXObject* object);

std::wstring Tooltip(IRvXObject* object);

std::wstring Name(IRvXObject* object);

HICON Icon(IRvXObject* object);

INT_PTR OptionValue(IRvXObject* object, INT32 number);

}  // namespace rvtest::report_object
