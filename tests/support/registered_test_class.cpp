#include "support/registered_test_class.h"

#include <objbase.h>

#include <utility>

#include "common/holders.h"

namespace rvtest {

namespace {

constexpr wchar_t kRecordVariable[] = L"RV_LOAD_RECORD";

std::wstring GuidText(REFCLSID clsid) {
    wchar_t guid[40] = {};
    StringFromGUID2(clsid, guid, 40);
    return guid;
}

}  // namespace

std::wstring LoadRecordingServerPath() {
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring path = program;
    path.erase(path.find_last_of(L'\\') + 1);
    return path + L"load_recording_server.dll";
}

LoadRecord::LoadRecord(std::wstring file) : m_file(std::move(file)) {
    DeleteFileW(m_file.c_str());
    SetEnvironmentVariableW(kRecordVariable, m_file.c_str());
}

LoadRecord::~LoadRecord() {
    SetEnvironmentVariableW(kRecordVariable, nullptr);
    DeleteFileW(m_file.c_str());
}

bool LoadRecord::Loaded() const { return GetFileAttributesW(m_file.c_str()) != INVALID_FILE_ATTRIBUTES; }

RegisteredTestClass::RegisteredTestClass(REFCLSID clsid, const wchar_t* serverKey,
                                         std::initializer_list<const wchar_t*> marks)
    : m_classKey(L"CLSID\\" + GuidText(clsid)) {
    m_status = MakeKey(m_classKey, nullptr);
    if (m_status == ERROR_SUCCESS && serverKey)
        m_status = MakeKey(m_classKey + L"\\" + serverKey, LoadRecordingServerPath().c_str());
    for (const wchar_t* mark : marks)
        if (m_status == ERROR_SUCCESS) m_status = AddMark(mark);
}

RegisteredTestClass::~RegisteredTestClass() {
    for (const std::wstring& key : m_otherKeys) RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
    RegDeleteTreeW(HKEY_CLASSES_ROOT, m_classKey.c_str());
}

LSTATUS RegisteredTestClass::MakeKey(const std::wstring& path, const wchar_t* value) {
    rv::UniqueHkey key;
    LSTATUS status = RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                                     nullptr, key.Put(), nullptr);
    if (status == ERROR_SUCCESS && value)
        status = RegSetValueExW(key.Get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                DWORD((wcslen(value) + 1) * sizeof(wchar_t)));
    return status;
}

LSTATUS RegisteredTestClass::TreatAs(REFCLSID other) {
    return MakeKey(m_classKey + L"\\TreatAs", GuidText(other).c_str());
}

LSTATUS RegisteredTestClass::AddMark(const wchar_t* mark) { return MakeKey(m_classKey + L"\\" + mark, nullptr); }

LSTATUS RegisteredTestClass::MapExtension(const wchar_t* extension, const wchar_t* progId) {
    m_otherKeys.push_back(extension);
    m_otherKeys.push_back(progId);
    const std::wstring guid = m_classKey.substr(m_classKey.find(L'{'));
    LSTATUS status = MakeKey(extension, progId);
    if (status == ERROR_SUCCESS) status = MakeKey(std::wstring(progId) + L"\\CLSID", guid.c_str());
    if (status == ERROR_SUCCESS) status = MakeKey(m_classKey + L"\\ProgID", progId);
    return status;
}

}  // namespace rvtest
