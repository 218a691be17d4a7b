// The report object's name, description, tooltip and icon, read from the
// host's resource module.
#include "object/report_object_fixture.h"

namespace rvtest::report_object {
namespace {

// ---- Name, description, tooltip -----------------------------------------------

TEST_F(ReportObject, NameIsOleContWithOrWithoutResources) {
    auto plain = NewObject();
    auto withResources = NewObjectWithResources();
    ASSERT_TRUE(plain && withResources);
    EXPECT_EQ(L"OLECONT", Name(plain.Get()));
    EXPECT_EQ(L"OLECONT", Name(withResources.Get()));
    EXPECT_EQ(E_POINTER, plain->GetName(nullptr));
}

// The object is asked again after each change of module on the same instance, so a text kept from
// an earlier module would show.
TEST_F(ReportObject, DescriptionAndTooltipComeFromTheResourceModule) {
    const std::wstring description = ResourceString(Resources(), IDS_OLECONT_DESCRIPTION);
    const std::wstring tooltip = ResourceString(Resources(), IDS_OLECONT_TOOLTIP);
    ASSERT_FALSE(description.empty());
    ASSERT_FALSE(tooltip.empty());
    // If both strings were the same, an object that mixed up the two identifiers would still pass.
    ASSERT_NE(description, tooltip);

    auto object = NewObjectWithResources();
    ASSERT_TRUE(object);
    EXPECT_EQ(description, Descr(object.Get()));
    EXPECT_EQ(tooltip, Tooltip(object.Get()));

    // The latest module handed in is the one read.
    ASSERT_EQ(S_OK, object->SetOption(rv::RvOption::ResourceModule, 0));
    // With the module set to 0 the description is empty, and handing the module in again brings it
    // back.
    EXPECT_EQ(L"", Descr(object.Get()));
    ASSERT_EQ(S_OK, object->SetOption(rv::RvOption::ResourceModule, INT_PTR(Resources())));
    EXPECT_EQ(description, Descr(object.Get()));

    EXPECT_EQ(E_POINTER, object->GetDescr(nullptr));
    Bstr name(L"TooltipDescr");
    EXPECT_EQ(E_POINTER, object->GetOptionString(name.Get(), nullptr));
}

TEST_F(ReportObject, DescriptionAndTooltipEmptyWhereTheStringsAreMissing) {
    // Each foreign module is first shown to lack both strings, so an empty answer from the object
    // cannot hide a wrongly chosen module. An entry with a null handle skips that check.
    for (const ForeignModule& module : ForeignModules()) {
        SCOPED_TRACE(module.name);
        if (module.handle) {
            ASSERT_EQ(L"", ResourceString(module.handle, IDS_OLECONT_DESCRIPTION)) << "module has the string after all";
            ASSERT_EQ(L"", ResourceString(module.handle, IDS_OLECONT_TOOLTIP)) << "module has the string after all";
        }
        auto object = NewObject();
        ASSERT_TRUE(object);
        ASSERT_EQ(S_OK, object->SetOption(rv::RvOption::ResourceModule, INT_PTR(module.handle)));

        // The sentinel is a value the object would not return, which tells an out pointer that was
        // set to null from one that was never written.
        BSTR raw = Sentinel<OLECHAR>();
        EXPECT_EQ(S_OK, object->GetDescr(&raw));
        EXPECT_NE(Sentinel<OLECHAR>(), raw) << "description not written";
        // Bstr takes over the returned string so that it is freed. The sentinel is no real string
        // and must not reach it, hence the swap for null in the next statement.
        Bstr descr;
        *descr.Put() = raw == Sentinel<OLECHAR>() ? nullptr : raw;
        EXPECT_EQ(0u, descr.Length());

        EXPECT_EQ(L"", Tooltip(object.Get()));
    }
}

TEST_F(ReportObject, OtherOptionNamesLeaveTheOutStringAlone) {
    struct Case {
        const char* what;
        const wchar_t* text;
        UINT length;
    };
    // The lengths are given because one name holds a zero: 12 letters, the zero and an X make 14.
    // A comparison that stopped at the zero would take it for TooltipDescr.
    const Case cases[] = {
        {"null name", nullptr, 0},
        {"empty name", L"", 0},
        {"lower case", L"tooltipdescr", 12},
        {"upper case", L"TOOLTIPDESCR", 12},
        {"prefix", L"Tooltip", 7},
        {"longer", L"TooltipDescrX", 13},
        {"leading blank", L" TooltipDescr", 13},
        {"embedded zero after the name", L"TooltipDescr\0X", 14},
        {"another option name", L"ProjectPath", 11},
    };
    auto object = NewObjectWithResources();
    ASSERT_TRUE(object);
    const Bstr unchanged(L"unchanged");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bstr name;
        // A null text leaves the name as a default Bstr, which keeps the null case apart from the
        // empty name below it in the table.
        if (c.text) name = Bstr(c.text, c.length);
        BSTR out = unchanged.Get();
        EXPECT_EQ(S_OK, object->GetOptionString(name.Get(), &out));
        // This compares pointers, not text, so even a fresh copy of the same words would count as
        // a write.
        EXPECT_EQ(unchanged.Get(), out);
        Bstr written;
        // Only a string the object wrote is taken over here; the original still belongs to
        // unchanged and would otherwise be freed twice.
        if (out != unchanged.Get()) *written.Put() = out;
        EXPECT_EQ(E_POINTER, object->GetOptionString(name.Get(), nullptr)) << "a null out pointer, whatever the name";
    }
}

TEST_F(ReportObject, SetOptionStringAnswersOkForAnyName) {
    struct Case {
        const wchar_t* option;
        const wchar_t* text;
    };
    // The last case uses the name that GetOptionString does answer to, to show that setting it
    // does not replace the tooltip from the resource module.
    const Case cases[] = {
        {nullptr, nullptr},
        {L"ProjectPath", nullptr},
        {L"ProjectPath", L""},
        {L"ProjectPath", L"C:\\reports\\sales\\2024\\summary.rvp"},
        {L"ProjectPath", L"D:summary.rvp"},
        {L"projectpath", L"C:\\x.rvp"},
        {L"TooltipDescr", L"other text"},
    };
    auto object = NewObjectWithResources();
    ASSERT_TRUE(object);
    // Read before the loop as the value to compare with once all the names have been set.
    const std::wstring tooltip = Tooltip(object.Get());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.option ? c.option : L"(null)") << " = "
                                        << (c.text ? c.text : L"(null)"));
        Bstr option, text;
        if (c.option) option = Bstr(c.option);
        if (c.text) text = Bstr(c.text);
        EXPECT_EQ(S_OK, object->SetOptionString(option.Get(), text.Get()));
    }
    // None of them changes what the object tells about itself.
    EXPECT_EQ(tooltip, Tooltip(object.Get()));
    EXPECT_EQ(L"OLECONT", Name(object.Get()));
}

// ---- Icon ----------------------------------------------------------------------

TEST_F(ReportObject, IconIsASharedSmallIcon) {
    auto object = NewObjectWithResources();
    ASSERT_TRUE(object);
    const HICON icon = Icon(object.Get());
    ASSERT_NE(nullptr, icon);
    ASSERT_NE(Sentinel<HICON__>(), icon);
    EXPECT_TRUE(SameSize(SIZE{16, 16}, IconSize(icon)));
    // Shared: a second call, and a second object, get the same handle.
    EXPECT_EQ(icon, Icon(object.Get()));
    auto other = NewObjectWithResources();
    ASSERT_TRUE(other);
    EXPECT_EQ(icon, Icon(other.Get()));
    EXPECT_EQ(E_POINTER, object->GetIcon(nullptr));
}

TEST_F(ReportObject, DisplayModeStyleOneSelectsTheAlternateIcon) {
    // The icons are told apart by handle, which works because a shared load of the same icon at
    // the same size gives the same handle. The two must differ, or the table below would prove
    // nothing.
    const HANDLE plainIcon = SharedImage(Resources(), RES_OLECONT_OBJICON, IMAGE_ICON, 16);
    const HANDLE alternateIcon = SharedImage(Resources(), RES_OLECONT_ALTERNATE_ICON, IMAGE_ICON, 16);
    ASSERT_NE(nullptr, plainIcon);
    ASSERT_NE(nullptr, alternateIcon);
    ASSERT_NE(plainIcon, alternateIcon);

    struct Case {
        DWORD mode;
        bool alternate;
    };
    // Only bits 16 to 19 decide, and only the value 1 there selects the alternate icon. 0x00110000
    // has 1 in them and counts despite bit 20, while 0x001F0000 has F and 0x00100000 has 0, so
    // both keep the plain icon.
    const Case cases[] = {
        {0x00000000, false}, {0x00010000, true},  {0x00020000, false}, {0x000F0000, false},
        {0x001F0000, false}, {0x00110000, true},  {0xFFF1FFFF, true},  {0x0000FFFF, false},
        {0x00100000, false}, {0x00000001, false}, {0x01010000, true},  {0xFFFEFFFF, false},
    };
    // One object serves all the cases, so the icon has to follow the mode at the time of each
    // call, not the one at creation.
    auto object = NewObjectWithResources();
    ASSERT_TRUE(object);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode 0x" << std::hex << c.mode);
        DialogboxMode mode(c.mode);
        EXPECT_EQ(c.alternate ? alternateIcon : plainIcon, HANDLE(Icon(object.Get())));
    }
    // The mode must be back at 0 after the loop, or it would carry over into later tests.
    EXPECT_EQ(0u, CtlGetDialogboxMode());
}

TEST_F(ReportObject, IconIsNullWhereTheModuleHasNone) {
    for (const ForeignModule& module : ForeignModules()) {
        SCOPED_TRACE(module.name);
        auto object = NewObject();
        ASSERT_TRUE(object);
        ASSERT_EQ(S_OK, object->SetOption(rv::RvOption::ResourceModule, INT_PTR(module.handle)));
        EXPECT_EQ(nullptr, Icon(object.Get()));
        // Style one asks for the other icon identifier, which has to come back null as well, with
        // no fallback to an icon from elsewhere.
        DialogboxMode alternate(0x00010000);
        EXPECT_EQ(nullptr, Icon(object.Get()));
    }
}

}  // namespace
}  // namespace rvtest::report_object
