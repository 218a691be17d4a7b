// The configuration dialog's list of recently used files in the current
// user's registry (redirected to a scratch key), and the file button: the
// cases of stored lists, the object's own file, typed and chosen names, long
// entries, the preset name of the file dialog and the current directory.
#include "config/recent_files.h"

#include "config/config_dialog_fixture.h"

namespace {

using namespace configtest;
using rvtest::DialogScript;
using rvtest::PostClick;
using rvtest::TypeInto;

// Gives each number its own full path, so Pic(2) is C:\Pictures\picture2.bmp and a test can tell
// by the number which entry moved or went missing.
std::wstring Pic(int n) { return L"C:\\Pictures\\picture" + std::to_wstring(n) + L".bmp"; }

// Turns a list into the values expected in the registry. Value names count from 1 while the vector
// counts from 0, so the first entry goes under RecentFileValueName(1). The tests use it both to
// store a list and to compare the one read back, so gaps in the numbering show up as a difference.
StoredValues Names(const std::vector<std::wstring>& names) {
    StoredValues values;
    for (size_t i = 0; i < names.size(); ++i) values[rv::RecentFileValueName(int(i) + 1)] = Text(names[i]);
    return values;
}

class RecentFiles : public ConfigDialogTest {
protected:
    // The object as a file object naming `file` (which need not exist).
    void FileObject(const std::wstring& file) {
        Object().SetContentType(rv::ctFile);
        Object().SetStringContent(file);
    }
    // Opens the dialog, notes its list, runs `act` (by default nothing), then
    // ends it with `end`.
    HRESULT Run(int end, std::function<void(HWND)> act = {}) {
        DialogScript script;
        script.On(kConfigCaption, [&](HWND d) {
            entries_ = ComboEntries(d);
            selection_ = ComboSelection(d);
            if (act) act(d);
        });
        script.On(kConfigCaption, [&](HWND d) {
            entriesAtEnd_ = ComboEntries(d);
            selectionAtEnd_ = ComboSelection(d);
            PostClick(d, end);
        });
        return Edit(script);
    }

    std::vector<std::wstring> entries_, entriesAtEnd_;
    // -2 is neither an index nor CB_ERR (-1), so a step that never ran can't pass for a combo box
    // without a selection.
    int selection_ = -2, selectionAtEnd_ = -2;
};

// The object's own file is added for display as entry 11, index 10, and is selected. On OK the ten
// stored names stay and the eleventh is left out of the registry; no older name makes room for it.
// The object still keeps its file.
TEST_F(RecentFiles, TenStoredNamesAndTheObjectsFileKeepOnlyTheFirstTen) {
    std::vector<std::wstring> ten;
    for (int i = 1; i <= 10; ++i) ten.push_back(Pic(i));
    StoreList(Names(ten));
    FileObject(L"C:\\Other\\eleventh.bmp");
    EXPECT_EQ(S_OK, Run(IDOK));
    std::vector<std::wstring> shown = ten;
    shown.push_back(L"C:\\Other\\eleventh.bmp");
    EXPECT_EQ(shown, entries_);
    EXPECT_EQ(10, selection_);
    EXPECT_EQ(Names(ten), ListValues()) << "the eleventh name is not stored";
    EXPECT_EQ(L"C:\\Other\\eleventh.bmp", Object().GetStringContent());
}

// File.3 is a number and File.4 an empty string, so both are skipped and Pic(5) moves up from
// File.5 to File.3 when the list is written. The old File.4 and File.5 must be gone afterwards.
// Pic(2) is already listed, so it is selected at index 1 and not added again.
TEST_F(RecentFiles, GapsAndValuesThatAreNoNamesAreClosedUp) {
    StoredValues stored = Names({Pic(1), Pic(2)});
    stored[L"File.3"] = {REG_DWORD, {}, 7};
    stored[L"File.4"] = Text(L"");
    stored[L"File.5"] = Text(Pic(5));
    stored[L"File.12"] = Text(Pic(12));
    stored[L"Other"] = Text(L"not ours");
    StoreList(stored);
    FileObject(Pic(2));
    EXPECT_EQ(S_OK, Run(IDOK));
    EXPECT_EQ((std::vector<std::wstring>{Pic(1), Pic(2), Pic(5)}), entries_);
    EXPECT_EQ(1, selection_);
    StoredValues expected = Names({Pic(1), Pic(2), Pic(5)});
    expected[L"File.12"] = Text(Pic(12));  // outside the list's ten names
    expected[L"Other"] = Text(L"not ours");
    EXPECT_EQ(expected, ListValues());
}

// Stored names are shown as they are, even when they name the same file. The object's file is
// matched without regard to case, so it adds no third entry, and the first of the two matches,
// index 0, wins.
TEST_F(RecentFiles, NamesDifferingOnlyInCaseAreBothListedAndTheFirstIsSelected) {
    StoreList(Names({L"C:\\Pics\\Logo.bmp", L"c:\\pics\\logo.BMP"}));
    FileObject(L"C:\\PICS\\LOGO.BMP");
    EXPECT_EQ(E_FAIL, Run(IDCANCEL));
    EXPECT_EQ((std::vector<std::wstring>{L"C:\\Pics\\Logo.bmp", L"c:\\pics\\logo.BMP"}), entries_);
    EXPECT_EQ(0, selection_);
}

TEST_F(RecentFiles, ATypedNameIsTheObjectsFileButStaysOutOfTheList) {
    StoreList(Names({Pic(1), Pic(2)}));
    FileObject(Pic(1));
    EXPECT_EQ(S_OK, Run(IDOK, [](HWND d) { TypeInto(d, IDC_OLECONF_FILE_COMBO, L"C:\\Typed\\name.bmp"); }));
    EXPECT_EQ(L"C:\\Typed\\name.bmp", Object().GetStringContent());
    EXPECT_EQ(Names({Pic(1), Pic(2)}), ListValues());
}

TEST_F(RecentFiles, ANameChosenWithTheFileButtonEntersTheListAtItsEnd) {
    struct Case {
        const char* name;
        std::wstring chosen;
        std::vector<std::wstring> entries;
        int selected;
    };
    // The longest name the file dialog gives: it fills the buffer.
    const std::wstring longest = L"C:\\" + std::wstring(1013, L'n') + L"\\new.bmp";
    const Case cases[] = {
        {"new name", L"C:\\Chosen\\new.bmp", {Pic(1), Pic(2), L"C:\\Chosen\\new.bmp"}, 2},
        {"listed name in another case", L"c:\\PICTURES\\picture2.BMP", {Pic(1), Pic(2)}, 1},
        {"a name of 1024 characters", longest, {Pic(1), Pic(2), longest}, 2},
    };
    ASSERT_EQ(1024u, longest.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreList(Names({Pic(1), Pic(2)}));
        FileObject(Pic(1));
        AnswerFileDialog(true, c.chosen);
        EXPECT_EQ(S_OK, Run(IDOK, [](HWND d) { PostClick(d, IDC_OLECONF_FILE_OPEN); }));
        EXPECT_EQ(c.entries, entriesAtEnd_);
        EXPECT_EQ(c.selected, selectionAtEnd_);
        EXPECT_EQ(Names(c.entries), ListValues());
        EXPECT_EQ(c.entries[size_t(c.selected)], Object().GetStringContent());
    }
}

TEST_F(RecentFiles, TheFileDialogCancelledChangesNothing) {
    StoreList(Names({Pic(1)}));
    FileObject(Pic(1));
    AnswerFileDialog(false);
    EXPECT_EQ(E_FAIL, Run(IDCANCEL, [](HWND d) { PostClick(d, IDC_OLECONF_FILE_OPEN); }));
    EXPECT_EQ(1, fileDialog_.calls);
    EXPECT_EQ((std::vector<std::wstring>{Pic(1)}), entriesAtEnd_);
    EXPECT_EQ(0, selectionAtEnd_);
    EXPECT_EQ(Names({Pic(1)}), ListValues());
}

// Each name is 3 + 291 + 6 = 300 characters, more than MAX_PATH (260), so a buffer of that size
// anywhere between registry, combo box and object would cut it.
TEST_F(RecentFiles, EntriesOf300CharactersKeepEveryCharacter) {
    const std::wstring stored = L"C:\\" + std::wstring(291, L's') + L"\\a.bmp";
    const std::wstring own = L"C:\\" + std::wstring(291, L'o') + L"\\b.bmp";
    ASSERT_GE(stored.size(), 300u);
    StoreList(Names({stored}));
    FileObject(own);
    EXPECT_EQ(S_OK, Run(IDOK));
    EXPECT_EQ((std::vector<std::wstring>{stored, own}), entries_);
    EXPECT_EQ(Names({stored, own}), ListValues());
    EXPECT_EQ(own, Object().GetStringContent());
}

TEST_F(RecentFiles, OnlyOkWithTheFileOptionWritesTheList) {
    struct Case {
        const char* name;
        int option;
        int end;
    };
    const Case cases[] = {
        {"OK, embedded", IDC_OLECONF_EMBEDDED_OPT, IDOK},
        {"OK, formula", IDC_OLECONF_FORMULA_OPT, IDOK},
        {"Cancel, file", IDC_OLECONF_FILE_OPT, IDCANCEL},
    };
    for (bool keyExists : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (keyExists ? ", list stored" : ", no list"));
            if (keyExists)
                StoreList(Names({Pic(1), Pic(2)}));
            else
                DeleteList();
            FileObject(L"C:\\Other\\own.bmp");
            Run(c.end, [&](HWND d) { PostClick(d, c.option); });
            EXPECT_EQ(keyExists, ListKeyExists());
            if (keyExists) {
                EXPECT_EQ(Names({Pic(1), Pic(2)}), ListValues());
            }
        }
    }
}

TEST_F(RecentFiles, WithoutAListOkWithAFileMakesOne) {
    ASSERT_FALSE(ListKeyExists());
    FileObject(Pic(3));
    EXPECT_EQ(S_OK, Run(IDOK));
    EXPECT_EQ((std::vector<std::wstring>{Pic(3)}), entries_);
    EXPECT_EQ(Names({Pic(3)}), ListValues());
}

// ---- The file button ------------------------------------------------------------------

TEST_F(RecentFiles, TheFileButtonPresetsTheNameAndOpensInItsFolder) {
    const std::wstring data = folder_.File(L"Data");
    ASSERT_TRUE(CreateDirectoryW(data.c_str(), nullptr));
    wchar_t before[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, before);
    const std::wstring longName = L"C:\\" + std::wstring(1100, L'x') + L".bmp";
    struct Case {
        const char* name;
        std::wstring typed;
        std::wstring preset;
        std::wstring directory;  // during the dialog
    };
    const Case cases[] = {
        {"empty", L"", L"*.*", before},
        {"name in a folder", data + L"\\chart.xls", data + L"\\chart.xls", data},
        {"name without a folder", L"chart.xls", L"chart.xls", before},
        {"folder that does not exist", L"Q:\\Nowhere\\chart.xls", L"Q:\\Nowhere\\chart.xls", before},
        {"name longer than the dialog takes", longName, longName.substr(0, 1024), L"C:\\"},
    };
    Object().SetContentType(rv::ctFile);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fileDialog_ = {};
        AnswerFileDialog(false);
        HWND dialogWindow = nullptr;
        Run(IDCANCEL, [&](HWND d) {
            dialogWindow = d;
            TypeInto(d, IDC_OLECONF_FILE_COMBO, c.typed);
            PostClick(d, IDC_OLECONF_FILE_OPEN);
        });
        EXPECT_EQ(1, fileDialog_.calls);
        EXPECT_EQ(c.preset, fileDialog_.preset);
        EXPECT_EQ(c.directory, fileDialog_.currentDirectory);
        EXPECT_EQ(dialogWindow, fileDialog_.owner);
        EXPECT_EQ(L"Choose the file for the OLE object", fileDialog_.title) << "string 2205";
        EXPECT_EQ(L"All files (*.*)|*.*", fileDialog_.filter) << "string 2206";
        EXPECT_EQ(0x02000000u, fileDialog_.flags);
        EXPECT_EQ(1024, fileDialog_.bufferChars);
        wchar_t after[MAX_PATH] = {};
        GetCurrentDirectoryW(MAX_PATH, after);
        EXPECT_STREQ(before, after) << "the current directory was not set back";
    }
    RemoveDirectoryW(data.c_str());
}

}  // namespace
