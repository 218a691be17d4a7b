/*
 * Gives each test a closed environment and checks on the way out that nothing was left in it.
 * SetUp redirects the current user's hive to a scratch key, creates the host engine and the
 * object, and installs the answer for the file dialog; TearDown releases the object before the
 * engine and the resource module it was given. The list helpers go through scratch_ itself, so
 * they work with or without the redirection. fileDialog_ is shared: a test puts its answer there,
 * and the callback records the request in it.
 */
#include "config/config_dialog_fixture.h"

#include "config/ole_config_dialog.h"
#include "container/hidden_form.h"

namespace configtest {

namespace {

constexpr wchar_t kListPath[] = L"Software\\Norvane\\nrvnrv\\LRU Lists\\oc";

std::wstring Lower(std::wstring text) {
    for (auto& c : text) c = wchar_t(towlower(c));
    return text;
}

// Every key below `key` (named by `path`) and every value in them, as paths.
void Walk(HKEY key, const std::wstring& path, std::vector<std::wstring>& keys, std::vector<std::wstring>& values) {
    for (DWORD i = 0;; ++i) {
        wchar_t name[512];
        // The call replaces the capacity with the length of the name it found, so the capacity is
        // set anew on each round.
        DWORD chars = 512;
        if (RegEnumValueW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        // The bracket marks a value: x directly in the root is listed as [x], x in the key
        // Software as Software[x].
        values.push_back(path + L"[" + name + L"]");
    }
    for (DWORD i = 0;; ++i) {
        wchar_t name[512];
        DWORD chars = 512;
        if (RegEnumKeyExW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        const std::wstring sub = path.empty() ? name : path + L"\\" + name;
        keys.push_back(sub);
        rv::UniqueHkey child;
        if (RegOpenKeyExW(key, name, 0, KEY_READ, child.Put()) == ERROR_SUCCESS) Walk(child.Get(), sub, keys, values);
    }
}

}  // namespace

void ConfigDialogTest::SetUp() {
    // A skip or a failed assertion leaves SetUp early, but TearDown still runs; hence its checks
    // of object_ and scratch_.
    RVTEST_SKIP_WITHOUT_DISPLAY();
    ASSERT_FALSE(fwtest::TakeQuitMessage()) << "an earlier test left a quit message";
    windowsBefore_ = fwtest::ThreadWindows();

    // The current user's hive is a scratch key of the real one for this test.
    scratchName_ = L"Software\\rvtest_config_dialog_" + std::to_wstring(GetCurrentProcessId());
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, scratchName_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, scratch_.Put(), nullptr));
    // From here on the whole process sees the scratch key as HKEY_CURRENT_USER. The key had to be
    // created before this, while the name still meant the real hive.
    ASSERT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_CURRENT_USER, scratch_.Get()));

    resources_.Reset(LoadLibraryW(rvtest::BesideExe(rvtest::kResourceFile).c_str()));
    ASSERT_TRUE(resources_);
    engine_ = rvhost::HostEngine::Create();
    engine_->OfferAll();
    // What module start-up does: the objects' edit calls open this dialog.
    rv::InstallConfigDialog(&rv::RunConfigDialog);
    object_ = static_cast<RvXOleContainerObject*>(RvXOleContainerObject::CreateNew());
    ASSERT_TRUE(object_);
    object_->SetRVJob(kJob, engine_.Get());
    object_->SetOption(rv::RvOption::ResourceModule, reinterpret_cast<INT_PTR>(resources_.Get()));
    CtlTestSetNameDlgAnswer(&FileDialogAnswer, &fileDialog_);
}

void ConfigDialogTest::TearDown() {
    CtlTestSetNameDlgAnswer(nullptr, nullptr);
    if (object_) {
        // The object lets go of the job and the engine first; then its last reference must go, so
        // Release has to answer 0.
        object_->SetRVJob(0, nullptr);
        EXPECT_EQ(0u, object_->Release()) << "the object is still referenced";
    }
    rv::FreeParentForm();
    engine_.Reset();
    resources_.Reset();

    if (scratch_) {
        RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        // Works after the redirection has ended because it walks the scratch_ handle. The deletion
        // below needs the real hive back, since scratchName_ is relative to it.
        const std::vector<std::wstring> outside = WrittenOutsideTheList();
        for (const auto& path : outside) ADD_FAILURE() << "written outside the list: " << testing::PrintToString(path);
        scratch_.Reset();
        RegDeleteTreeW(HKEY_CURRENT_USER, scratchName_.c_str());
    }
    EXPECT_FALSE(fwtest::TakeQuitMessage()) << "the dialog posted a quit message";
    // A new window counts as left open if it is visible; hidden ones may outlive the test.
    for (HWND window : fwtest::ThreadWindows())
        if (std::find(windowsBefore_.begin(), windowsBefore_.end(), window) == windowsBefore_.end() &&
            IsWindowVisible(window))
            ADD_FAILURE() << "a window was left open: " << testing::PrintToString(rvtest::WindowText(window));
}

HRESULT ConfigDialogTest::Edit(rvtest::DialogScript& script) {
    const HRESULT hr = object_->Edit(owner_.Get(), POINT{0, 0});
    // A dialog that never opened, or closed too soon, leaves steps over and fails here, whatever
    // Edit answered.
    EXPECT_TRUE(script.Finished()) << "steps run: " << script.StepsRun();
    return hr;
}

ComPtr<IOleObject> ConfigDialogTest::OleObject() const {
    rv::TOleContainer* container = object_->OleContainerIfAny();
    return container ? container->OleObjectInterface() : nullptr;
}

StoredValues ConfigDialogTest::ListValues() const {
    StoredValues values;
    rv::UniqueHkey key;
    // A missing key and an empty one both give an empty map; ListKeyExists tells them apart.
    if (RegOpenKeyExW(scratch_.Get(), kListPath, 0, KEY_READ, key.Put()) != ERROR_SUCCESS) return values;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD chars = 256, type = 0, bytes = 0;
        if (RegEnumValueW(key.Get(), i, name, &chars, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) break;
        // Two zero bytes more than the value holds, so that a string stored without its terminator
        // still ends: "ab" in 4 bytes is read from a buffer of 6.
        std::vector<BYTE> data(bytes + 2, 0);
        DWORD read = bytes;
        RegQueryValueExW(key.Get(), name, nullptr, &type, data.data(), &read);
        StoredValue value{type, {}, 0};
        if (type == REG_SZ) value.text = reinterpret_cast<const wchar_t*>(data.data());
        if (type == REG_DWORD) value.number = *reinterpret_cast<const DWORD*>(data.data());
        values[name] = value;
    }
    return values;
}

bool ConfigDialogTest::ListKeyExists() const {
    rv::UniqueHkey key;
    return RegOpenKeyExW(scratch_.Get(), kListPath, 0, KEY_READ, key.Put()) == ERROR_SUCCESS;
}

void ConfigDialogTest::DeleteList() const { RegDeleteTreeW(scratch_.Get(), kListPath); }

void ConfigDialogTest::StoreList(const StoredValues& values) const {
    // Values from an earlier list would otherwise stay beside the new ones.
    DeleteList();
    rv::UniqueHkey key;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(scratch_.Get(), kListPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Put(), nullptr));
    for (const auto& [name, value] : values) {
        // A number takes 4 bytes; other types store the text with its terminator, so "ab" takes (2
        // + 1) * 2 = 6 bytes.
        if (value.type == REG_DWORD)
            RegSetValueExW(key.Get(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value.number), 4);
        else
            RegSetValueExW(key.Get(), name.c_str(), 0, value.type, reinterpret_cast<const BYTE*>(value.text.c_str()),
                           DWORD((value.text.size() + 1) * sizeof(wchar_t)));
    }
}

std::vector<std::wstring> ConfigDialogTest::WrittenOutsideTheList() const {
    std::vector<std::wstring> keys, values, outside;
    Walk(scratch_.Get(), L"", keys, values);
    const std::wstring list = Lower(kListPath);
    for (const auto& key : keys) {
        // Registry names ignore case, so both sides are compared in lower case. "software" is
        // accepted because a backslash follows it in the list's path; "soft" would be a mere
        // prefix and is reported, as is a key below the list.
        const std::wstring k = Lower(key);
        // The keys on the way to the list, and the list itself.
        if (list.compare(0, k.size(), k) == 0 && (k.size() == list.size() || list[k.size()] == L'\\')) continue;
        outside.push_back(key);
    }
    for (const auto& value : values) {
        const std::wstring v = Lower(value);
        // The bracket limits this to values directly in the list's key; in a subkey a backslash
        // would stand there.
        if (v.compare(0, list.size() + 1, list + L"[") == 0) continue;
        outside.push_back(value);
    }
    return outside;
}

void ConfigDialogTest::AnswerFileDialog(bool choose, const std::wstring& name) {
    fileDialog_.choose = choose;
    fileDialog_.chosenName = name;
}

BOOL WINAPI ConfigDialogTest::FileDialogAnswer(const CtlNameDlgRequest* request, LPWSTR buffer, void* context) {
    auto& call = *static_cast<FileDialogCall*>(context);
    ++call.calls;
    call.owner = request->owner;
    call.title = request->title ? request->title : L"<null>";
    call.filter = request->filter ? request->filter : L"<null>";
    call.flags = request->flags;
    call.bufferChars = request->bufferChars;
    // Read before the answer below overwrites the same buffer.
    call.preset = buffer;
    wchar_t directory[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, directory);
    call.currentDirectory = directory;
    if (!call.choose) return FALSE;
    // With room for 260 characters, a name of 300 is cut to 260 and gets no terminator, while one
    // of 10 gets it at index 10.
    const size_t length = std::min(call.chosenName.size(), size_t(request->bufferChars));
    call.chosenName.copy(buffer, length);
    // A name that fills the buffer comes back without a terminator.
    if (length < size_t(request->bufferChars)) buffer[length] = L'\0';
    return TRUE;
}

std::vector<std::wstring> ConfigDialogTest::ComboEntries(HWND dialog) {
    return rvtest::ComboEntries(GetDlgItem(dialog, IDC_OLECONF_FILE_COMBO));
}

int ConfigDialogTest::ComboSelection(HWND dialog) {
    // CB_GETCURSEL answers -1 when no entry is selected.
    return int(SendDlgItemMessageW(dialog, IDC_OLECONF_FILE_COMBO, CB_GETCURSEL, 0, 0));
}

}  // namespace configtest
