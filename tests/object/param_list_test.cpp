// The parameter list's stored form, written and read through Wine's own
// memory streams and through a scripted stream that counts, fails and comes up
// short. The same program runs under several locales (see CMakeLists.txt):
// code-page cases apply where GetACP() is their code page.
#include "object/param_fields.h"
#include "object/param_list.h"

#include <gtest/gtest.h>
#include <wrl/client.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "support/test_stream.h"
#include "support/test_support.h"

namespace {

using Microsoft::WRL::ComPtr;
using rv::TParamList;
using rvtest::HexBytes;
using rvtest::ScriptedStream;
using Values = std::vector<std::wstring>;

// What GetString gives for a field the text does not have. It differs from an empty field, which
// comes back as L"": the text "|" has two empty fields, and only the third is this marker.
const std::wstring kEof = rv::kEndMarker;

// Fixtures write the separator as '|'.
std::string Bytes(std::string text) {
    // The literal was turned into a std::string up to its first zero, so a fixture with a zero
    // inside adds it between two pieces with + '\0'. No fixture can hold a real '|'.
    for (char& c : text)
        if (c == '|') c = '\x17';
    return text;
}
// A stored text: the bytes, then the terminator.
std::string Stored(const char* text) { return Bytes(text) + '\0'; }
std::wstring Wide(std::wstring text) {
    // The same replacement for decoded text, so that expected values and stored bytes can be
    // written alike.
    for (wchar_t& c : text)
        if (c == L'|') c = L'\x17';
    return text;
}

TParamList ListOf(const Values& values) {
    TParamList list;
    // One Add for each value: an empty string still makes an entry, and later a separator in the
    // stored form.
    for (const std::wstring& v : values) list.Add(v);
    return list;
}

Values ValuesOf(const TParamList& list) {
    Values values;
    // Entries count from 0, while the fields GetString takes from a text count from 1.
    for (int i = 0; i < list.Count(); ++i) values.push_back(list[i]);
    return values;
}

// The outcome of one counted read, also used for what WholeStreamRule expects, so that the two can
// be compared member by member.
struct Read {
    HRESULT hr;
    Values fields;
    // One byte for the terminator, and for each field asked for its bytes in the code page plus a
    // separator. It is the place behind the list only when exactly the stored values were asked
    // for.
    INT64 offset;
    // The size of the whole stream as the stream tells it, not of the list's text.
    INT64 length;
};

Read Load(IStream* stream, INT32 fields) {
    // The list starts with an entry of its own, so a load that added to the old entries instead of
    // replacing them would show "old" in the fields.
    TParamList list = ListOf({L"old"});
    Read r{};
    // A value that none of the tests expects: an out parameter left unwritten shows as -7.
    r.offset = r.length = -7;
    r.hr = list.LoadFromStream(stream, fields, r.offset, r.length);
    r.fields = ValuesOf(list);
    return r;
}

// What the read through the terminator finds.
struct ReadToTerminator {
    Values fields;
    rv::StoredTextExtent extent;
};

ReadToTerminator LoadToTerminator(IStream* stream, INT32 fields) {
    TParamList list = ListOf({L"old"});
    ReadToTerminator r;
    // This read returns no HRESULT. A failing stream shows in the fields, which become end
    // markers, and in an extent that ends at the stream's size.
    r.extent = list.LoadFromStreamToTerminator(stream, fields);
    r.fields = ValuesOf(list);
    return r;
}

// Where the whole-stream rule says the text ends: the byte after its first
// 0x00, or the end of the stream.
std::uint64_t TextEndRule(const std::string& stream) {
    // For the bytes 'a', 0x17, 0x00 the zero stands at 2 and the text ends at 3: the terminator
    // counts as part of the text. Later zeros belong to the data behind.
    const std::size_t zero = stream.find('\0');
    return zero == std::string::npos ? stream.size() : zero + 1;
}

// The rule the counted reader must match: the whole stream read at once, the
// text up to its first 0x00 decoded, fields taken one by one, each counted
// back in the code page.
Read WholeStreamRule(const std::string& stream, INT32 fields) {
    // Without a zero, find gives npos and substr takes the whole stream, so a text with no
    // terminator runs to the end.
    const std::string text = stream.substr(0, stream.find('\0'));
    // One wide character for each byte is room enough, since a double-byte character decodes to
    // fewer units than it has bytes. The string is cut to the real count below.
    std::wstring decoded(text.size(), L'\0');
    // MultiByteToWideChar treats a length of zero as an error, so an empty text skips the call.
    const int n = text.empty() ? 0
                               : MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), decoded.data(),
                                                     int(decoded.size()));
    decoded.resize(std::size_t(n));
    Read r{S_OK, {}, 0, INT64(stream.size())};
    // Zero or a negative count never enters the loop, which leaves no fields and an offset of 1,
    // for the terminator alone.
    for (INT32 i = 1; i <= fields; ++i) {
        std::wstring field = rv::GetString(decoded, i);
        // The end marker is counted like a stored value, although the stream does not hold it, so
        // the offset can lie beyond the stream. An empty stream asked for one field gives 7 for
        // the marker, 1 for a separator and 1 for the terminator: 9. WC_NO_BEST_FIT_CHARS makes
        // the count follow the form in which CodePageBytes expects characters to be stored.
        r.offset += (field.empty() ? 0
                                   : WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, field.data(),
                                                         int(field.size()), nullptr, 0, nullptr, nullptr)) +
                    1;
        r.fields.push_back(std::move(field));
    }
    r.offset += 1;
    return r;
}

ComPtr<IStream> MemoryStream(const std::string& bytes) {
    ComPtr<IStream> stream;
    // TRUE lets the stream free its memory with its last release, so the caller has nothing to
    // free but the ComPtr.
    EXPECT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    ULONG written = 0;
    if (!bytes.empty()) {
        EXPECT_EQ(S_OK, stream->Write(bytes.data(), ULONG(bytes.size()), &written));
    }
    // The stream is left standing behind the bytes written; a caller that wants to write elsewhere
    // must seek first.
    return stream;
}

// Reads everything from the start and leaves the stream standing at its end, so a test that cares
// about the position has to set it afterwards.
std::string Contents(IStream* stream) {
    STATSTG stat{};
    // STATFLAG_NONAME keeps Stat from allocating a name that would have to be freed here.
    EXPECT_EQ(S_OK, stream->Stat(&stat, STATFLAG_NONAME));
    std::string bytes(std::size_t(stat.cbSize.QuadPart), '\0');
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    ULONG got = 0;
    if (!bytes.empty()) stream->Read(bytes.data(), ULONG(bytes.size()), &got);
    bytes.resize(got);
    return bytes;
}

// ---- The locale each run was started with ----------------------------------------

TEST(ParamListCodePage, RunsUnderTheCodePageOfItsLocale) {
    wchar_t locale[64] = {};
    // A result of 0 means the variable is missing or empty. The test is then skipped, since there
    // is no locale to hold the code page against.
    if (!GetEnvironmentVariableW(L"LC_ALL", locale, 64)) GTEST_SKIP() << "started without LC_ALL";
    struct Case {
        const wchar_t* locale;
        UINT acp;
    };
    // A run under a further locale needs a row here: a locale without one leaves known false and
    // fails the test.
    const Case cases[] = {{L"C", 1252}, {L"ru_RU.UTF-8", 1251}, {L"ja_JP.UTF-8", 932}};
    bool known = false;
    for (const Case& c : cases) {
        if (std::wstring(locale) != c.locale) continue;
        known = true;
        EXPECT_EQ(c.acp, GetACP());
    }
    // Puts the code page into the test report, so that the results of the several runs can be told
    // apart.
    RecordProperty("acp", int(GetACP()));
    EXPECT_TRUE(known) << "no code page known for this locale";
}

// ---- Entries ----------------------------------------------------------------------

TEST(ParamListEntries, SetAtAppendsEmptyEntriesFirst) {
    TParamList list = ListOf({L"a", L"b", L"c"});
    // The index counts from 0. With three entries, setting index 4 first fills index 3 with an
    // empty entry and then adds "e" as the fifth.
    list.SetAt(4, L"e");
    EXPECT_EQ((Values{L"a", L"b", L"c", L"", L"e"}), ValuesOf(list));
    list.SetAt(1, L"B");
    // A negative index changes nothing and adds nothing.
    list.SetAt(-1, L"ignored");
    list.Add(L"b");
    EXPECT_EQ((Values{L"a", L"B", L"c", L"", L"e", L"b"}), ValuesOf(list));
    EXPECT_EQ(6, list.Count());
    list.Clear();
    EXPECT_EQ(0, list.Count());
}

// ---- Field extraction -------------------------------------------------------------

TEST(ParamListFields, GetStringByFieldNumber) {
    // Numbers below 1 give the first field. A separator at the end opens one more, empty field:
    // "a||c|" has the four fields "a", "", "c" and "", and number 5 is the end marker. An empty
    // text has no field at all, so even number 1 gives the marker.
    struct Case {
        const wchar_t* text;
        int n;
        std::wstring expected;
    };
    const Case cases[] = {
        {L"a||c|", -5, L"a"}, {L"a||c|", 0, L"a"},   {L"a||c|", 1, L"a"},       {L"a||c|", 2, L""},
        {L"a||c|", 3, L"c"},  {L"a||c|", 4, L""},    {L"a||c|", 5, kEof},       {L"a||c|", INT_MAX, kEof},
        {L"", 0, kEof},       {L"", 1, kEof},        {L"", 2, kEof},            {L"abc", 1, L"abc"},
        {L"abc", 2, kEof},    {L"|", 1, L""},        {L"|", 2, L""},            {L"|", 3, kEof},
        {L"x|y", 2, L"y"},    {L"x|y", 3, kEof},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, rv::GetString(Wide(c.text), c.n)) << "text \"" << testing::PrintToString(c.text)
                                                                 << "\" field " << c.n;
}

// Here a final separator closes the last value and opens no other, unlike in GetString:
// "2|0|1|0||" counts five values, while GetString finds a sixth, empty field. A last value without
// its separator still counts, so "a|b" has two. Whatever follows the first zero is left out of
// both text and count.
TEST(ParamListFields, StoredValueCountAndDecoding) {
    struct Case {
        std::string stored;
        std::wstring text;  // decoded, up to the first zero
        int values;
    };
    const Case cases[] = {
        {"", L"", 0},
        {Stored(""), L"", 0},
        {Stored("|"), Wide(L"|"), 1},
        {Stored("2|0|1|0||"), Wide(L"2|0|1|0||"), 5},
        {Bytes("a|b"), Wide(L"a|b"), 2},
        {Bytes("a|b") + '\0' + Stored("c|d|"), Wide(L"a|b"), 2},
        {Bytes("||x"), Wide(L"||x"), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(HexBytes(c.stored));
        const std::wstring text = rv::DecodeStoredText(c.stored);
        EXPECT_EQ(c.text, text);
        EXPECT_EQ(c.values, rv::StoredValueCount(text));
    }
}

// ---- Writing ----------------------------------------------------------------------

TEST(ParamListWrite, StoredFormIsOneWriteOfValuesSeparatorsAndTerminator) {
    struct Case {
        Values values;
        std::string expected;
    };
    // Each value is followed by a separator, the last one too, and a single zero closes the list;
    // an empty list is that zero alone. Separators inside a value are not escaped, so the values
    // "a|b" and "c" are stored exactly as three values would be. The second row spells out its
    // bytes, independently of the helpers, and gives their length of 10 because the last one is a
    // zero.
    const Case cases[] = {
        {{}, std::string(1, '\0')},
        {{L"2", L"0", L"1", L"0", L""}, std::string("\x32\x17\x30\x17\x31\x17\x30\x17\x17\x00", 10)},
        {{L"", L""}, Stored("||")},
        {{Wide(L"a|b"), L"c"}, Stored("a|b|c|")},
        {{L"C:\\pictures\\a b.bmp"}, Stored("C:\\pictures\\a b.bmp|")},
        // Written as it is; on reading the text ends at the zero.
        {{std::wstring(L"c\0d", 3), L"e"}, Bytes("c") + '\0' + Stored("d|e|")},
    };
    for (const Case& c : cases) {
        auto stream = ScriptedStream::Create();
        EXPECT_EQ(S_OK, ListOf(c.values).SaveToStream(stream.Get()));
        EXPECT_EQ(HexBytes(c.expected), HexBytes(stream->Bytes())) << testing::PrintToString(c.values);
        // The whole form goes out in a single call, not value by value.
        EXPECT_EQ(1, stream->Writes());
        EXPECT_EQ(HexBytes(c.expected), HexBytes(ListOf(c.values).StoredForm()));
    }
}

TEST(ParamListWrite, WritesAtTheCurrentPositionOfARealStream) {
    ComPtr<IStream> stream = MemoryStream("head");
    LARGE_INTEGER two{};
    two.QuadPart = 2;
    ASSERT_EQ(S_OK, stream->Seek(two, STREAM_SEEK_SET, nullptr));
    EXPECT_EQ(S_OK, ListOf({L"x"}).SaveToStream(stream.Get()));
    // The list's three bytes replace "ad" from position 2 on and make the stream one byte longer.
    // What stands before the position is kept.
    EXPECT_EQ(HexBytes("he" + Stored("x|")), HexBytes(Contents(stream.Get())));
}

TEST(ParamListWrite, FailuresAreReported) {
    auto shortStream = ScriptedStream::Create();
    shortStream->ShortWrites(3);
    EXPECT_EQ(STG_E_MEDIUMFULL, ListOf({L"2", L"0"}).SaveToStream(shortStream.Get()));
    // A write that takes fewer bytes than given is an error at once; the rest is not tried in a
    // second call.
    EXPECT_EQ(1, shortStream->Writes());
    EXPECT_EQ(E_POINTER, ListOf({L"2"}).SaveToStream(nullptr));
}

// ---- Reading ----------------------------------------------------------------------

TEST(ParamListRead, FieldsOffsetAndLength) {
    const std::string record = Stored("2|0|1|0||");
    // Data behind the list, with zeros and separators of its own: a reader that ran on past the
    // terminator would find further fields in it.
    const std::string block = "\x42\x44\x4F\x43" + std::string("\x01\0\0\0\x04\0\0\0\x17\x17\0\x17", 12);
    struct Case {
        const char* name;
        std::string stream;
        INT32 fields;
        Values expected;
        INT64 offset;
    };
    // The offsets follow from the fields asked for. For "ab|c", a zero and three fields: 3 for
    // "ab" and its separator, 2 for "c", 8 for the seven-character end marker, 1 for the
    // terminator, together 14. Asking for three of the record's five values gives 7, which still
    // lies inside the record. The sixth field of the record is empty and costs 1; only the seventh
    // is the marker.
    const Case cases[] = {
        {"empty stream", "", 1, {kEof}, 9},
        {"empty list", Stored(""), 1, {kEof}, 9},
        {"record", record, 5, {L"2", L"0", L"1", L"0", L""}, 10},
        {"record and block", record + block, 5, {L"2", L"0", L"1", L"0", L""}, 10},
        {"more fields than stored", record, 7, {L"2", L"0", L"1", L"0", L"", L"", kEof}, 19},
        {"fewer fields than stored", record + block, 3, {L"2", L"0", L"1"}, 7},
        {"zero inside a value", Bytes("ab|c") + '\0' + Stored("d|"), 3, {L"ab", L"c", kEof}, 14},
        {"no final separator, no terminator", Bytes("a|b"), 3, {L"a", L"b", kEof}, 13},
        {"value holding the separator", Stored("a|b|c|"), 2, {L"a", L"b"}, 5},
        {"record of more fields", Stored("2|0|1|0||x|") + block, 5, {L"2", L"0", L"1", L"0", L""}, 10},
        {"no fields asked", record, 0, {}, 1},
        {"negative count", record, -3, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = ScriptedStream::Create(c.stream);
        const Read r = Load(stream.Get(), c.fields);
        EXPECT_EQ(S_OK, r.hr);
        EXPECT_EQ(c.expected, r.fields);
        EXPECT_EQ(c.offset, r.offset);
        EXPECT_EQ(INT64(c.stream.size()), r.length);
        // The written-out numbers above and the computed rule are both checked, so a mistake in
        // either one shows here before the rule is relied on for the larger fixtures.
        const Read rule = WholeStreamRule(c.stream, c.fields);
        EXPECT_EQ(rule.fields, r.fields);
        EXPECT_EQ(rule.offset, r.offset);

        // Read through the terminator: the same fields, and the end of the text.
        auto again = ScriptedStream::Create(c.stream);
        // The end of the text depends on the stream alone: the record gives 10 whether three, five
        // or seven fields are asked for.
        const ReadToTerminator t = LoadToTerminator(again.Get(), c.fields);
        EXPECT_EQ(c.expected, t.fields);
        EXPECT_EQ(TextEndRule(c.stream), t.extent.textEnd);
        EXPECT_EQ(c.stream.size(), t.extent.streamSize);
    }
}

TEST(ParamListRead, RoundTripThroughARealStreamFindsTheDataBehind) {
    struct Case {
        UINT acp;  // 0: every code page
        Values values;
    };
    const Case cases[] = {
        {0, {L"2", L"1", L"1", L"1", L"C:\\pictures\\sample.bmp"}},
        {0, {L"", L"", L""}},
        {1252, {L"C:\\Bilder\\Gr\u00F6\u00DFe \u20AC.bmp", L"\u00E9"}},
        {1251, {L"\u041E\u0442\u0447\u0451\u0442.bmp", L"\u0416"}},
        {932, {L"\u65E5\u672C\u8A9E\u306E\u30D5\u30A1\u30A4\u30EB.bmp", L"\uFF76\uFF80\uFF76\uFF85", L"x"}},
    };
    const std::string behind = "DATA BEHIND THE LIST";
    int applied = 0;
    for (const Case& c : cases) {
        // A code page that lacks these characters would store them as its default character, and
        // they could not come back, so such a row runs only under its own code page.
        if (c.acp && c.acp != GetACP()) continue;
        ++applied;
        SCOPED_TRACE(testing::PrintToString(c.values));
        ComPtr<IStream> stream = MemoryStream("");
        ASSERT_EQ(S_OK, ListOf(c.values).SaveToStream(stream.Get()));
        ULONG written = 0;
        ASSERT_EQ(S_OK, stream->Write(behind.data(), ULONG(behind.size()), &written));
        const std::string bytes = Contents(stream.Get());
        // The reader starts at 0 wherever the stream stands.
        LARGE_INTEGER three{};
        three.QuadPart = 3;
        stream->Seek(three, STREAM_SEEK_SET, nullptr);

        const Read r = Load(stream.Get(), INT32(c.values.size()));
        EXPECT_EQ(S_OK, r.hr);
        EXPECT_EQ(c.values, r.fields);
        EXPECT_EQ(INT64(bytes.size()), r.length);
        // This must stop the test when it fails, since substr throws for a start beyond the end of
        // the string.
        ASSERT_EQ(INT64(bytes.size() - behind.size()), r.offset) << HexBytes(bytes);
        EXPECT_EQ(behind, bytes.substr(std::size_t(r.offset)));
        const ReadToTerminator t = LoadToTerminator(stream.Get(), INT32(c.values.size()));
        EXPECT_EQ(c.values, t.fields);
        EXPECT_EQ(bytes.size() - behind.size(), t.extent.textEnd);
    }
    // The two rows for every code page and one for the current code page. A run under a code page
    // without a row of its own fails here.
    EXPECT_GE(applied, 3);
}

// How each code page stores and reads back characters (measured under Wine).
// A character the code page lacks is stored as its default character, never
// as a look-alike that could change a file name's meaning: the full-width
// solidi U+FF3C and U+FF0F, which best fit makes "\\" and "/" under 1252 and
// 1251, and the yen sign U+00A5, which it makes "\\" under 932.
TEST(ParamListRead, CodePageBytes) {
    struct Case {
        UINT acp;
        std::wstring value;
        std::string stored;
        std::wstring readBack;
    };
    // Literals such as the one for the full-width solidi are split because a hex escape takes in
    // all hex digits that follow: the "b" behind \x5F would otherwise become part of the number.
    const Case cases[] = {
        {1252, L"\u00E9\u20AC", "\xE9\x80", L"\u00E9\u20AC"},
        {1252, L"\u65E5\u0416", "??", L"??"},
        {1252, L"\u00A5", "\xA5", L"\u00A5"},
        {1252, L"pics\\a\uFF3C..\uFF3Cb.bmp", "pics\\a?..?b.bmp", L"pics\\a?..?b.bmp"},
        {1252, L"\uFF0F\uFF5E", "??", L"??"},
        {1251, L"\u0416\u0451", "\xC6\xB8", L"\u0416\u0451"},
        {1251, L"\u00E9", "?", L"?"},
        {1251, L"\uFF3C\uFF0F\u00A5", "???", L"???"},
        {932, L"\u65E5\u672C", "\x93\xFA\x96\x7B", L"\u65E5\u672C"},
        {932, L"\uFF76", "\xB6", L"\uFF76"},  // half-width katakana: one byte
        {932, L"\u20AC", "?", L"?"},
        {932, L"\u0416", "\x84\x47", L"\u0416"},
        // The full-width solidi are characters of 932 of their own.
        {932, L"a\uFF3Cb\uFF0Fc", "a\x81\x5F" "b\x81\x5E" "c", L"a\uFF3Cb\uFF0Fc"},
        {932, L"C:\\\u00A5100.bmp", "C:\\?100.bmp", L"C:\\?100.bmp"},
        {932, L"\u00E9", "?", L"?"},
        // A lone surrogate is no character in any code page.
        {1252, L"\xD800", "?", L"?"},
        {1251, L"\xD800", "?", L"?"},
        {932, L"\xD800", "?", L"?"},
    };
    int applied = 0;
    for (const Case& c : cases) {
        if (c.acp != GetACP()) continue;
        ++applied;
        SCOPED_TRACE(testing::PrintToString(c.value));
        auto stream = ScriptedStream::Create();
        ASSERT_EQ(S_OK, ListOf({c.value, L"n"}).SaveToStream(stream.Get()));
        EXPECT_EQ(HexBytes(c.stored + Stored("|n|")), HexBytes(stream->Bytes()));
        // Three fields are asked of two stored values, so the last one is the empty field behind
        // the final separator.
        const Read r = Load(stream.Get(), 3);
        EXPECT_EQ((Values{c.readBack, L"n", L""}), r.fields);
        // That empty field adds one byte to the offset that the stream does not hold. For the
        // first row the stream has 2 + 1 + 1 + 1 + 1 = 6 bytes and the offset is 7, while the text
        // read through its terminator ends at 6.
        EXPECT_EQ(INT64(stream->Bytes().size()) + 1, r.offset);
        const ReadToTerminator t = LoadToTerminator(stream.Get(), 3);
        EXPECT_EQ(r.fields, t.fields);
        EXPECT_EQ(stream->Bytes().size(), t.extent.textEnd);
    }
    if (!applied) GTEST_SKIP() << "no case for code page " << GetACP();
}

// ---- Reading only as far as the fields asked for ------------------------------

TEST(ParamListRead, DataBehindTheListIsNotRead) {
    const std::string record = Stored("2|1|1|1|C:\\pictures\\sample.bmp|");
    const std::string block(1 << 20, 'Z');
    auto stream = ScriptedStream::Create(record + block);
    const Read r = Load(stream.Get(), 5);
    EXPECT_EQ((Values{L"2", L"1", L"1", L"1", L"C:\\pictures\\sample.bmp"}), r.fields);
    EXPECT_EQ(INT64(record.size()), r.offset);
    EXPECT_EQ(INT64(record.size() + block.size()), r.length);
    // A short record costs one read of at most the first chunk, however much data follows it.
    EXPECT_EQ(1, stream->Reads());
    EXPECT_LE(stream->BytesRead(), TParamList::kFirstReadChunk);
}

// A field beyond those asked for, longer than the reads so far: the counted
// read stops at the fields, the read through the terminator goes on to it.
TEST(ParamListRead, ReadThroughTheTerminatorGoesPastTheFieldsAskedFor) {
    // A sixth value of 100000 bytes follows the five that are asked for. The whole text is 9 +
    // 100000 + 2 = 100011 bytes long.
    const std::string stored = Bytes("2|1|1|0||") + std::string(100000, 'x') + Stored("|");
    const std::string block = "BDOC" + std::string(1 << 20, 'Z');
    const Values fields = {L"2", L"1", L"1", L"0", L""};

    auto counted = ScriptedStream::Create(stored + block);
    const Read r = Load(counted.Get(), 5);
    EXPECT_EQ(fields, r.fields);
    // Computed from the five fields, four of 2 bytes, one of 1 and the terminator. Here this place
    // lies inside the sixth value; only the read through the terminator finds the real end.
    EXPECT_EQ(10, r.offset);
    EXPECT_LE(counted->BytesRead(), TParamList::kFirstReadChunk);

    auto through = ScriptedStream::Create(stored + block);
    const ReadToTerminator t = LoadToTerminator(through.Get(), 5);
    EXPECT_EQ(fields, t.fields);
    EXPECT_EQ(stored.size(), t.extent.textEnd);
    EXPECT_EQ(stored.size() + block.size(), t.extent.streamSize);
    // The search for the terminator may overshoot it by less than one largest chunk, so the
    // megabyte behind is not read.
    EXPECT_LT(through->BytesRead(), stored.size() + TParamList::kLargestReadChunk);
}

// Field boundaries around the chunk boundaries, double-byte characters split
// by them, and a lead byte that takes the separator as its second byte: the
// results are those of the whole-stream rule, under every code page.
TEST(ParamListRead, ChunkedReadingMatchesTheWholeStreamRule) {
    const std::size_t first = TParamList::kFirstReadChunk;
    // Taken as the place where the second read ends, that read being twice as long as the first.
    // The lengths below put a separator just before, at and just after both places; a change in
    // how the chunks grow has to be followed here.
    const std::size_t second = first + 2 * first;
    std::vector<std::pair<std::string, std::string>> fixtures;
    for (std::size_t length : {first - 2, first - 1, first, first + 1, second - 1, second, second + 1, std::size_t{5000}}) {
        const std::string lead = std::string(length, 'a');
        fixtures.push_back({"plain, first field " + std::to_string(length), lead + Bytes("|b||d|")});
        fixtures.push_back({"lead byte before separator at " + std::to_string(length),
                            lead + Bytes("\x81|b|\x93\xFA|d|")});
        // The character's first byte is at length - 1 and its second at length. When length is the
        // first chunk's size, the first read ends between the two.
        fixtures.push_back({"double-byte character at " + std::to_string(length - 1),
                            std::string(length - 1, 'a') + Bytes("\x93\xFA|b|c|")});
    }
    fixtures.push_back({"separators only", Bytes("|||||||")});
    // In a run of lead bytes, whether one is the first or the second half of a character depends
    // on how many stand before it, so under 932 the text cannot be decoded correctly from an
    // arbitrary byte in the middle.
    fixtures.push_back({"lead bytes only", std::string(700, '\x81') + Bytes("|x|")});

    // It begins with separators, so a reader that overlooked the terminator before it would report
    // empty fields instead of end markers.
    const std::string behind = Bytes("|||") + '\0' + std::string(200000, 'Z');
    for (const auto& [name, text] : fixtures) {
        // The text ends with the stream, at a terminator of its own, or, in the third form, only
        // at the zero inside the data behind: there the three separators belong to the text, which
        // ends at text.size() + 4.
        for (const std::string& stream : {text, text + '\0' + behind, text + behind}) {
            for (INT32 fields = 1; fields <= 5; ++fields) {
                SCOPED_TRACE(testing::Message() << name << ", stream of " << stream.size() << " bytes, " << fields
                                                << " fields");
                auto scripted = ScriptedStream::Create(stream);
                const Read r = Load(scripted.Get(), fields);
                const Read rule = WholeStreamRule(stream, fields);
                EXPECT_EQ(S_OK, r.hr);
                EXPECT_EQ(rule.fields, r.fields);
                EXPECT_EQ(rule.offset, r.offset);
                EXPECT_EQ(rule.length, r.length);
                // At most one largest chunk beyond the text, and so nowhere near the 200000 bytes
                // behind it.
                EXPECT_LT(scripted->BytesRead(), text.size() + TParamList::kLargestReadChunk + 1);

                auto again = ScriptedStream::Create(stream);
                const ReadToTerminator t = LoadToTerminator(again.Get(), fields);
                const std::uint64_t textEnd = TextEndRule(stream);
                EXPECT_EQ(rule.fields, t.fields);
                EXPECT_EQ(textEnd, t.extent.textEnd);
                EXPECT_LT(again->BytesRead(), textEnd + TParamList::kLargestReadChunk);
            }
        }
    }
}

// ---- Streams that fail, come up short or are too large -----------------------

TEST(ParamListRead, FailingAndShortStreamsGiveTheEndMarkerForWhatIsMissing) {
    const std::string record = Stored("2|0|1|0||") + "BDOC";
    // The first field must be longer than the first chunk plus the 40 bytes of the short second
    // read, so that both rows break off inside it. With 300 bytes this holds while kFirstReadChunk
    // is at most 260.
    const std::string longFirst = std::string(300, 'a') + Stored("|b|c|d|");
    const Values all = {L"2", L"0", L"1", L"0", L""};
    const Values none = {kEof, kEof, kEof, kEof, kEof};
    // More than 32 bits can hold: cut to 32 bits it would read as 1073741824, a size that looks
    // plausible.
    constexpr ULONGLONG kHuge = 5ull << 30;  // five gigabytes
    struct Case {
        const char* name;
        std::string bytes;
        // A function and not a prepared stream, because each row sets up two fresh streams, one
        // for each way of reading.
        void (*script)(ScriptedStream*);
        // Whether the counted read returns an error. A short read or a size that is too small ends
        // the data without being one.
        bool fails;
        Values expected;
        INT64 length;   // -1: the size of the bytes
        INT64 textEnd;  // of the read through the terminator; -1: the length
    };
    // What was read before a failure is kept, even when that cuts a field short. Four bytes of the
    // record are "2|0|", which give "2", "0", the empty field behind the last separator, and then
    // end markers. A size known before the failure is still reported; only without any size is the
    // length 0.
    const Case cases[] = {
        {"seeking to the end fails, Stat tells the size", record, [](ScriptedStream* s) { s->FailSeekToEnd(); },
         false, all, -1, 10},
        {"no size at all", record,
         [](ScriptedStream* s) {
             s->FailSeekToEnd();
             s->FailStat();
         },
         true, none, 0, -1},
        {"seeking to the start fails", record, [](ScriptedStream* s) { s->FailSeekToStart(); }, true, none, -1, -1},
        {"first Read fails", record, [](ScriptedStream* s) { s->FailReadAt(1); }, true, none, -1, -1},
        {"second Read fails", longFirst, [](ScriptedStream* s) { s->FailReadAt(2); }, true,
         {std::wstring(TParamList::kFirstReadChunk, L'a'), kEof, kEof, kEof, kEof}, -1, -1},
        {"first Read short", record, [](ScriptedStream* s) { s->ShortReadAt(1, 4); }, false,
         {L"2", L"0", L"", kEof, kEof}, -1, -1},
        {"second Read short", longFirst, [](ScriptedStream* s) { s->ShortReadAt(2, 40); }, false,
         {std::wstring(TParamList::kFirstReadChunk + 40, L'a'), kEof, kEof, kEof, kEof}, -1, -1},
        {"size beyond 32 bits", record, [](ScriptedStream* s) { s->ClaimSize(kHuge); }, false, all, INT64(kHuge),
         10},
        {"size beyond 32 bits, from Stat", record,
         [](ScriptedStream* s) {
             s->ClaimSize(kHuge);
             s->FailSeekToEnd();
         },
         false, all, INT64(kHuge), 10},
        {"size smaller than the data", record, [](ScriptedStream* s) { s->ClaimSize(4); }, false,
         {L"2", L"0", L"", kEof, kEof}, 4, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = ScriptedStream::Create(c.bytes);
        c.script(stream.Get());
        const Read r = Load(stream.Get(), 5);
        EXPECT_EQ(c.fails, FAILED(r.hr)) << std::hex << r.hr;
        EXPECT_EQ(c.expected, r.fields);
        EXPECT_EQ(c.length < 0 ? INT64(c.bytes.size()) : c.length, r.length);
        // The formula of WholeStreamRule, with one byte for each character, as all these values
        // are ASCII. Five end markers give 5 * 8 + 1 = 41, far beyond the record's 14 bytes.
        INT64 offset = 1;
        for (const std::wstring& f : c.expected) offset += INT64(f.size()) + 1;
        EXPECT_EQ(offset, r.offset);
        // Never past the size the stream tells.
        EXPECT_LE(INT64(stream->BytesRead()), r.length);

        // Read through the terminator: the failure ends the data there, and
        // a text whose terminator was not read ends at the stream's end.
        auto again = ScriptedStream::Create(c.bytes);
        c.script(again.Get());
        const ReadToTerminator t = LoadToTerminator(again.Get(), 5);
        EXPECT_EQ(c.expected, t.fields);
        EXPECT_EQ(std::uint64_t(r.length), t.extent.streamSize);
        // Where the terminator was reached, the text ends at 10, behind the record; otherwise it
        // is taken to end at the size the stream told, even if less was read.
        EXPECT_EQ(std::uint64_t(c.textEnd < 0 ? r.length : c.textEnd), t.extent.textEnd);
    }
}

// The counted read refuses a null stream with an error and keeps the old entries, but it does set
// offset and length to 0, as the -7 from Load is gone. The read through the terminator has no
// error to return and does replace the entries.
TEST(ParamListRead, NoStreamLeavesTheListAsItWas) {
    const Read r = Load(nullptr, 5);
    EXPECT_EQ(E_POINTER, r.hr);
    EXPECT_EQ((Values{L"old"}), r.fields);
    EXPECT_EQ(0, r.offset);
    EXPECT_EQ(0, r.length);

    // Read through the terminator, no stream reads as an empty one.
    const ReadToTerminator t = LoadToTerminator(nullptr, 2);
    EXPECT_EQ((Values{kEof, kEof}), t.fields);
    EXPECT_EQ(0u, t.extent.textEnd);
    EXPECT_EQ(0u, t.extent.streamSize);
}

}  // namespace
