// Classes of a test's own, registered in the test prefix's classes root for
// the holder's lifetime (volatile keys, in the registry view of the process's
// bitness), with the marks a test chooses; and the server that records its
// loading, for classes that must never be made.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace rvtest {

// load_recording_server.dll beside the test program: a server that makes
// nothing and, once loaded, creates the file RV_LOAD_RECORD names.
std::wstring LoadRecordingServerPath();

// For the holder's lifetime RV_LOAD_RECORD names `file` (in this process and
// every process it starts), which does not exist at first.
class LoadRecord {
public:
    explicit LoadRecord(std::wstring file);
    LoadRecord(const LoadRecord&) = delete;
    LoadRecord& operator=(const LoadRecord&) = delete;
    ~LoadRecord();

    // Whether the recording server was loaded since.
    bool Loaded() const;

private:
    std::wstring m_file;
};

// HKEY_CLASSES_ROOT\CLSID\{clsid} with the server key `serverKey`
// ("InprocServer32", "InprocHandler32", "LocalServer32"; none when null)
// naming the recording server, and an empty subkey for each of `marks`.
class RegisteredTestClass {
public:
    RegisteredTestClass(REFCLSID clsid, const wchar_t* serverKey, std::initializer_list<const wchar_t*> marks = {});
    RegisteredTestClass(const RegisteredTestClass&) = delete;
    RegisteredTestClass& operator=(const RegisteredTestClass&) = delete;
    ~RegisteredTestClass();

    // ERROR_SUCCESS when every key was written.
    LSTATUS Status() const { return m_status; }

    // The class is treated as `other` (its key "TreatAs").
    LSTATUS TreatAs(REFCLSID other);
    // An empty subkey of the class key.
    LSTATUS AddMark(const wchar_t* mark);
    // Files named *`extension` are of this class, through the ProgID `progId`.
    LSTATUS MapExtension(const wchar_t* extension, const wchar_t* progId);

private:
    LSTATUS MakeKey(const std::wstring& path, const wchar_t* value);

    std::wstring m_classKey;
    std::vector<std::wstring> m_otherKeys;  // removed with the holder
    LSTATUS m_status = ERROR_SUCCESS;
};

}  // namespace rvtest
