// What the configuration dialog's tests share: OLE and the picture server for
// the whole program; per test a report object bound to the host stand-in with
// the host's resource module, the current user's registry redirected to a
// scratch key, and checks that nothing is left behind.
#pragma once

#include "config/ole_config_dialog_ids.h"
#include "config/recent_files.h"
#include "object/report_object.h"
#include "common/holders.h"
#include <zadi20.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "windowing/windowing_test_support.h"
#include "server/picture_server_fixture.h"
#include "support/dialog_driver.h"

namespace configtest {

using Microsoft::WRL::ComPtr;
using rv::RvXOleContainerObject;

// Captions of the dialogs the tests meet.
inline constexpr wchar_t kConfigCaption[] = L"OLE Object";
inline constexpr wchar_t kInsertCaption[] = L"Insert Object";
inline constexpr wchar_t kProblemCaption[] = L"Problem";

inline constexpr rv::RVJOB kJob = 11;

// A registry value as the tests store and read it.
struct StoredValue {
    DWORD type = REG_SZ;
    std::wstring text;  // REG_SZ
    DWORD number = 0;   // REG_DWORD
    bool operator==(const StoredValue& other) const {
        return type == other.type && text == other.text && number == other.number;
    }
};
using StoredValues = std::map<std::wstring, StoredValue>;

inline StoredValue Text(const std::wstring& text) { return {REG_SZ, text, 0}; }

// What the file button's dialog was asked, and what the test answers.
struct FileDialogCall {
    int calls = 0;
    HWND owner = nullptr;
    std::wstring title, filter, preset, currentDirectory;
    DWORD flags = 0;
    INT32 bufferChars = 0;
    bool choose = false;      // the test's answer: a file chosen, or cancelled
    std::wstring chosenName;  // written into the buffer when chosen
};

class ConfigDialogTest : public servertest::PictureServerTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs Edit on the object with the owner window, while `script` answers.
    HRESULT Edit(rvtest::DialogScript& script);

    // The list's key in the redirected hive: its values, and whether it exists.
    StoredValues ListValues() const;
    bool ListKeyExists() const;
    // Stores exactly these values as the list; DeleteList removes its key.
    void StoreList(const StoredValues& values) const;
    void DeleteList() const;
    // Every key and value of the redirected hive that lies outside the list's
    // key and the keys on the way to it.
    std::vector<std::wstring> WrittenOutsideTheList() const;

    // Answers the file button's dialog for the rest of the test.
    void AnswerFileDialog(bool choose, const std::wstring& name = {});

    static std::vector<std::wstring> ComboEntries(HWND dialog);
    static int ComboSelection(HWND dialog);
    static bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
    static bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

    RvXOleContainerObject& Object() { return *object_; }
    ComPtr<IOleObject> OleObject() const;

    ComPtr<rvhost::HostEngine> engine_;
    RvXOleContainerObject* object_ = nullptr;
    rv::UniqueModule resources_;
    fwtest::PlainWindow owner_{WS_OVERLAPPED};
    servertest::ScratchFolder folder_;
    FileDialogCall fileDialog_;

private:
    static BOOL WINAPI FileDialogAnswer(const CtlNameDlgRequest* request, LPWSTR buffer, void* context);

    rv::UniqueHkey scratch_;
    std::wstring scratchName_;
    std::vector<HWND> windowsBefore_;
};

}  // namespace configtest
