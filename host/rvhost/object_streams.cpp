#include "rvhost/object_streams.h"

#include <cstdio>

#include <common/text_conversions.h>
#include <object/param_list.h>
#include <object/record_fields.h>

#include "rvhost/commands.h"

namespace rvhost {

using Microsoft::WRL::ComPtr;

ComPtr<IStream> MemoryStream(const std::string& bytes) {
    ComPtr<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) return nullptr;
    ULONG written = 0;
    if (!bytes.empty() && (FAILED(stream->Write(bytes.data(), ULONG(bytes.size()), &written)) ||
                           written != bytes.size()))
        return nullptr;
    stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
    return stream;
}

ComPtr<rv::IRvXObject> ObjectFromStream(HostSession& session, const std::string& bytes, std::wstring* error) {
    auto object = session.NewObject(error);
    if (!object) return nullptr;
    auto stream = MemoryStream(bytes);
    if (!stream) {
        *error = L"out of memory";
        return nullptr;
    }
    const HRESULT hr = object->SetParameters(stream.Get());
    if (FAILED(hr)) {
        *error = L"the module could not read the stored object (" + HrText(hr) + L")";
        return nullptr;
    }
    return object;
}

bool StreamOfObject(rv::IRvXObject* object, std::string* bytes, std::wstring* error) {
    auto stream = MemoryStream({});
    HRESULT hr = stream ? object->GetParameters(stream.Get()) : E_OUTOFMEMORY;
    STATSTG stat{};
    if (SUCCEEDED(hr)) hr = stream->Stat(&stat, STATFLAG_NONAME);
    if (SUCCEEDED(hr) && stat.cbSize.HighPart) hr = E_OUTOFMEMORY;
    if (SUCCEEDED(hr)) {
        bytes->assign(stat.cbSize.LowPart, '\0');
        stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
        ULONG read = 0;
        if (!bytes->empty() && (FAILED(hr = stream->Read(bytes->data(), ULONG(bytes->size()), &read)) ||
                                read != bytes->size()))
            hr = FAILED(hr) ? hr : E_FAIL;
    }
    if (FAILED(hr)) *error = L"the module could not store the object (" + HrText(hr) + L")";
    return SUCCEEDED(hr);
}

std::string FileContentRecord(const std::wstring& file, bool fitToFrame) {
    rv::TParamList record;
    record.SetAt(rv::RvParam::Version, rv::kRecordVersion);
    record.SetAt(rv::RvParam::ContentProvided, L"0");
    record.SetAt(rv::RvParam::FitToFrame, fitToFrame ? L"1" : L"0");
    record.SetAt(rv::RvParam::ContentType, std::to_wstring(unsigned(rv::ctFile)));
    record.SetAt(rv::RvParam::StringContent, file);
    return record.StoredForm();
}

bool StorableFileName(const std::wstring& file, std::wstring* error) {
    if (rv::FromAnsi(rv::ToAnsi(file)) == file) return true;
    *error = L"the name " + file + L" has characters that the ANSI code page (" + std::to_wstring(GetACP()) +
             L") lacks, and a stored object keeps file names in it";
    return false;
}

std::wstring FullPathOf(const std::wstring& path) {
    wchar_t full[MAX_PATH * 2] = {};
    const DWORD length = GetFullPathNameW(path.c_str(), DWORD(std::size(full)), full, nullptr);
    return length && length < std::size(full) ? std::wstring(full, length) : path;
}

int FailWith(const std::wstring& message) {
    std::fprintf(stderr, "rvhost: %s\n", rv::ToUtf8(message).c_str());
    return kExitFailed;
}

bool ParseNumber(const std::wstring& text, long long lowest, long long highest, long long* value) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == L'-';
    if (negative) i = 1;
    if (i >= text.size() || text.size() - i > 11) return false;
    long long v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < L'0' || text[i] > L'9') return false;
        v = v * 10 + (text[i] - L'0');
    }
    if (negative) v = -v;
    if (v < lowest || v > highest) return false;
    *value = v;
    return true;
}

}  // namespace rvhost
