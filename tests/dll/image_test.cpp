// The module's file as the loader sees it: machine, kind, sections, export
// and import directories; the export names of the two libraries it imports;
// and the host command's image flags. The images are those of the build: a
// 32-bit build makes PE32 images for the x86, a 64-bit one PE32+ images for
// the x86-64. Every binary we ship carries the project's version, in its
// version resource and as its image version.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

constexpr bool k64Bit = sizeof(void*) == 8;
constexpr WORD kBuildMachine = k64Bit ? IMAGE_FILE_MACHINE_AMD64 : IMAGE_FILE_MACHINE_I386;
constexpr WORD kBuildOptionalHeaderMagic = k64Bit ? IMAGE_NT_OPTIONAL_HDR64_MAGIC : IMAGE_NT_OPTIONAL_HDR32_MAGIC;

// The headers and directories of one PE file, read from its bytes.
class PeFile {
public:
    struct Import {
        std::string dll;
        std::vector<std::string> names;  // imports by ordinal read "#<ordinal>"
    };

    // False when the file cannot be read or is not a well-formed PE32 or PE32+ image.
    bool Read(const std::wstring& path) {
        HANDLE raw = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        rv::UniqueHandleObject file(raw == INVALID_HANDLE_VALUE ? nullptr : raw);
        if (!file) return false;
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart > 64 * 1024 * 1024) return false;
        m_bytes.resize(std::size_t(size.QuadPart));
        DWORD read = 0;
        if (!ReadFile(file.Get(), m_bytes.data(), DWORD(m_bytes.size()), &read, nullptr) || read != m_bytes.size())
            return false;

        const auto* dos = At<IMAGE_DOS_HEADER>(0);
        if (!dos || dos->e_magic != IMAGE_DOS_SIGNATURE) return false;
        // The signature and the file header are the same in both forms; the
        // optional header that follows differs, and says which it is.
        const std::size_t nt = std::size_t(DWORD(dos->e_lfanew));
        const auto* signature = At<DWORD>(nt);
        const auto* fileHeader = At<IMAGE_FILE_HEADER>(nt + sizeof(DWORD));
        if (!signature || *signature != IMAGE_NT_SIGNATURE || !fileHeader) return false;
        m_fileHeader = *fileHeader;
        const std::size_t optional = nt + sizeof(DWORD) + sizeof(IMAGE_FILE_HEADER);
        const auto* magic = At<WORD>(optional);
        if (!magic) return false;
        m_magic = *magic;
        if (m_magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
            if (!ReadDirectories<IMAGE_OPTIONAL_HEADER32>(optional)) return false;
        } else if (m_magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
            if (!ReadDirectories<IMAGE_OPTIONAL_HEADER64>(optional)) return false;
        } else {
            return false;
        }
        const std::size_t sections = optional + m_fileHeader.SizeOfOptionalHeader;
        for (WORD i = 0; i < m_fileHeader.NumberOfSections; ++i) {
            const auto* section = At<IMAGE_SECTION_HEADER>(sections + i * sizeof(IMAGE_SECTION_HEADER));
            if (!section) return false;
            m_sections.push_back(*section);
        }
        return true;
    }

    // Names of the sections, long ones ("/<offset>") read from the COFF
    // string table; a name that cannot be read stays as it is in the header.
    std::vector<std::string> SectionNames() const {
        std::vector<std::string> names;
        const std::size_t strings =
            std::size_t(m_fileHeader.PointerToSymbolTable) + std::size_t(m_fileHeader.NumberOfSymbols) * 18;
        for (const IMAGE_SECTION_HEADER& s : m_sections) {
            std::string name(reinterpret_cast<const char*>(s.Name), strnlen(reinterpret_cast<const char*>(s.Name), 8));
            if (name.size() > 1 && name[0] == '/' && m_fileHeader.PointerToSymbolTable) {
                const std::size_t at = strings + std::size_t(std::strtoul(name.c_str() + 1, nullptr, 10));
                if (at < m_bytes.size() && std::memchr(m_bytes.data() + at, 0, m_bytes.size() - at))
                    name = m_bytes.data() + at;
            }
            names.push_back(std::move(name));
        }
        return names;
    }

    WORD Machine() const { return m_fileHeader.Machine; }
    WORD OptionalHeaderMagic() const { return m_magic; }
    WORD Characteristics() const { return m_fileHeader.Characteristics; }
    // The image version of the optional header, as major and minor.
    std::pair<WORD, WORD> ImageVersion() const { return m_imageVersion; }

    // Names of the export directory, in its order; nullopt when it cannot be read.
    std::optional<std::vector<std::string>> ExportNames(DWORD* functionCount = nullptr) const {
        const IMAGE_DATA_DIRECTORY& entry = Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
        std::vector<std::string> names;
        if (functionCount) *functionCount = 0;
        if (entry.VirtualAddress == 0) return names;
        const auto* directory = AtRva<IMAGE_EXPORT_DIRECTORY>(entry.VirtualAddress);
        if (!directory) return std::nullopt;
        if (functionCount) *functionCount = directory->NumberOfFunctions;
        for (DWORD i = 0; i < directory->NumberOfNames; ++i) {
            const auto* nameRva = AtRva<DWORD>(directory->AddressOfNames + i * sizeof(DWORD));
            const char* name = nameRva ? StringAtRva(*nameRva) : nullptr;
            if (!name) return std::nullopt;
            names.emplace_back(name);
        }
        return names;
    }

    // The import directory; nullopt when it cannot be read.
    std::optional<std::vector<Import>> Imports() const {
        const IMAGE_DATA_DIRECTORY& entry = Directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
        std::vector<Import> imports;
        if (entry.VirtualAddress == 0) return imports;
        for (DWORD at = entry.VirtualAddress;; at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
            const auto* descriptor = AtRva<IMAGE_IMPORT_DESCRIPTOR>(at);
            if (!descriptor) return std::nullopt;
            if (descriptor->Name == 0 && descriptor->FirstThunk == 0) break;
            const char* dll = StringAtRva(descriptor->Name);
            if (!dll) return std::nullopt;
            Import import{dll, {}};
            const DWORD thunks = descriptor->OriginalFirstThunk ? descriptor->OriginalFirstThunk : descriptor->FirstThunk;
            const bool read = m_magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC
                                  ? ReadImportNames<IMAGE_THUNK_DATA64>(thunks, IMAGE_ORDINAL_FLAG64, import.names)
                                  : ReadImportNames<IMAGE_THUNK_DATA32>(thunks, IMAGE_ORDINAL_FLAG32, import.names);
            if (!read) return std::nullopt;
            imports.push_back(std::move(import));
        }
        return imports;
    }

private:
    template <class OptionalHeader>
    bool ReadDirectories(std::size_t offset) {
        const auto* header = At<OptionalHeader>(offset);
        if (!header || m_fileHeader.SizeOfOptionalHeader < sizeof(OptionalHeader)) return false;
        const DWORD count = std::min<DWORD>(header->NumberOfRvaAndSizes, IMAGE_NUMBEROF_DIRECTORY_ENTRIES);
        m_directories.assign(header->DataDirectory, header->DataDirectory + count);
        m_imageVersion = {header->MajorImageVersion, header->MinorImageVersion};
        return true;
    }

    // The names of one import's thunk table (4 bytes a thunk in PE32, 8 in
    // PE32+), up to its zero thunk; false when the table cannot be read.
    template <class Thunk>
    bool ReadImportNames(DWORD rva, decltype(Thunk{}.u1.AddressOfData) ordinalFlag,
                         std::vector<std::string>& names) const {
        for (;; rva += sizeof(Thunk)) {
            const auto* data = AtRva<Thunk>(rva);
            if (!data) return false;
            const auto value = data->u1.AddressOfData;
            if (value == 0) return true;
            if (value & ordinalFlag) {
                names.push_back("#" + std::to_string(value & 0xFFFF));
                continue;
            }
            // Without the flag, the value is the image address of the name.
            const char* name = StringAtRva(DWORD(value) + offsetof(IMAGE_IMPORT_BY_NAME, Name));
            if (!name) return false;
            names.emplace_back(name);
        }
    }

    const IMAGE_DATA_DIRECTORY& Directory(int index) const {
        static const IMAGE_DATA_DIRECTORY kNone{};
        return std::size_t(index) < m_directories.size() ? m_directories[std::size_t(index)] : kNone;
    }

    template <class T>
    const T* At(std::size_t offset) const {
        if (offset > m_bytes.size() || m_bytes.size() - offset < sizeof(T)) return nullptr;
        return reinterpret_cast<const T*>(m_bytes.data() + offset);
    }

    // File offset of an address of the mapped image; nullopt outside every section.
    std::optional<std::size_t> Offset(DWORD rva) const {
        for (const IMAGE_SECTION_HEADER& s : m_sections) {
            const DWORD extent = std::max(s.Misc.VirtualSize, s.SizeOfRawData);
            if (rva >= s.VirtualAddress && rva - s.VirtualAddress < extent) {
                const DWORD into = rva - s.VirtualAddress;
                if (into >= s.SizeOfRawData) return std::nullopt;
                return std::size_t(s.PointerToRawData) + into;
            }
        }
        return std::nullopt;
    }

    template <class T>
    const T* AtRva(DWORD rva) const {
        auto offset = Offset(rva);
        return offset ? At<T>(*offset) : nullptr;
    }

    const char* StringAtRva(DWORD rva) const {
        auto offset = Offset(rva);
        if (!offset || *offset >= m_bytes.size()) return nullptr;
        const char* begin = m_bytes.data() + *offset;
        return std::memchr(begin, 0, m_bytes.size() - *offset) ? begin : nullptr;
    }

    std::vector<char> m_bytes;
    IMAGE_FILE_HEADER m_fileHeader{};
    WORD m_magic = 0;
    std::pair<WORD, WORD> m_imageVersion{};
    std::vector<IMAGE_DATA_DIRECTORY> m_directories;
    std::vector<IMAGE_SECTION_HEADER> m_sections;
};

const char* const kUtilityOperations[] = {
    "UtilJobOpen",         "UtilJobClose",       "UtilHeapCreate",     "UtilHeapDelete",
    "UtilHeapObjectAlloc", "UtilHeapObjectFree", "UtilHeapObjectSize",
};

std::set<std::string> Sorted(const std::vector<std::string>& names) { return {names.begin(), names.end()}; }

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

class ModuleImage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_image.Read(rvtest::BesideExe(rvtest::kModuleFile))) << "cannot read the module";
    }

    std::vector<PeFile::Import> Imports() const {
        auto imports = m_image.Imports();
        EXPECT_TRUE(imports) << "unreadable import directory";
        return imports.value_or(std::vector<PeFile::Import>{});
    }

    const PeFile::Import* ImportOf(const std::vector<PeFile::Import>& imports, const char* dll) const {
        auto it = std::find_if(imports.begin(), imports.end(), [&](const PeFile::Import& i) { return i.dll == dll; });
        return it == imports.end() ? nullptr : &*it;
    }

    PeFile m_image;
};

TEST_F(ModuleImage, IsADllOfTheBuildsArchitecture) {
    EXPECT_EQ(kBuildMachine, m_image.Machine());
    EXPECT_EQ(kBuildOptionalHeaderMagic, m_image.OptionalHeaderMagic());
    EXPECT_TRUE(m_image.Characteristics() & IMAGE_FILE_DLL);
    EXPECT_TRUE(m_image.Characteristics() & IMAGE_FILE_EXECUTABLE_IMAGE);
}

// Loading the module reads its code and data only: the debug sections are in
// the file beside it, which the module names for a debugger.
TEST_F(ModuleImage, ShipsWithoutDebugSectionsAndNamesItsDebugFile) {
    const std::vector<std::string> names = m_image.SectionNames();
    for (const std::string& name : names) EXPECT_NE(0u, name.rfind(".debug", 0)) << name;
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), ".gnu_debuglink"));
    PeFile debugFile;
    EXPECT_TRUE(debugFile.Read(rvtest::BesideExe(L"nvrv20oc.rvx.debug"))) << "no debug file beside the module";
}

TEST_F(ModuleImage, ExportsExactlyTheTwoEntryPoints) {
    DWORD functions = 0;
    auto names = m_image.ExportNames(&functions);
    ASSERT_TRUE(names) << "unreadable export directory";
    EXPECT_EQ((std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject"}), Sorted(*names));
    EXPECT_EQ(2u, names->size());
    EXPECT_EQ(2u, functions) << "an export without a name";
}

TEST_F(ModuleImage, ImportsTheMakersLibrariesByTheirNames) {
    auto imports = Imports();
    for (const char* dll : {"NVUT20.DLL", "ZADI20.DLL"}) {
        SCOPED_TRACE(dll);
        EXPECT_TRUE(ImportOf(imports, dll)) << "not imported under exactly this name";
    }
}

TEST_F(ModuleImage, TakesExactlyTheUtilityOperations) {
    auto imports = Imports();
    const PeFile::Import* utility = ImportOf(imports, "NVUT20.DLL");
    ASSERT_TRUE(utility);
    EXPECT_EQ(Sorted({std::begin(kUtilityOperations), std::end(kUtilityOperations)}), Sorted(utility->names));
    for (const std::string& name : utility->names) EXPECT_NE(0u, name.rfind("UtilTest", 0)) << name;
}

TEST_F(ModuleImage, NeedsNoCompilerRuntime) {
    const char* const runtimes[] = {"libgcc", "libstdc++", "libwinpthread"};
    for (const PeFile::Import& import : Imports()) {
        for (const char* runtime : runtimes) EXPECT_NE(0u, Lower(import.dll).rfind(runtime, 0)) << import.dll;
    }
}

TEST(LibraryImages, ExportUndecoratedNames) {
    struct Case {
        const wchar_t* file;
        std::vector<std::string> required;
    };
    const Case cases[] = {
        {L"NVUT20.DLL", {std::begin(kUtilityOperations), std::end(kUtilityOperations)}},
        {L"ZADI20.DLL", {"CtlGetVersion", "CtlGetDialogboxMode"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file);
        PeFile image;
        ASSERT_TRUE(image.Read(rvtest::BesideExe(c.file)));
        EXPECT_EQ(kBuildMachine, image.Machine());
        EXPECT_EQ(kBuildOptionalHeaderMagic, image.OptionalHeaderMagic());
        EXPECT_TRUE(image.Characteristics() & IMAGE_FILE_DLL);
        auto names = image.ExportNames();
        ASSERT_TRUE(names) << "unreadable export directory";
        for (const std::string& name : *names) {
            EXPECT_FALSE(name.empty());
            EXPECT_EQ(std::string::npos, name.find('@')) << name;
            EXPECT_NE('_', name.front()) << name;
        }
        const auto exported = Sorted(*names);
        for (const std::string& name : c.required) EXPECT_TRUE(exported.count(name)) << "missing " << name;
    }
}

// The host command can use all of its address space: big pictures need it.
// A 32-bit image has to say so; the linker marks every 64-bit one.
TEST(HostImage, RvhostIsLargeAddressAware) {
    PeFile image;
    ASSERT_TRUE(image.Read(rvtest::BesideExe(L"rvhost.exe")));
    EXPECT_TRUE(image.Characteristics() & IMAGE_FILE_LARGE_ADDRESS_AWARE);
}

// One of the version resource's texts in the US English, Unicode block the
// resource names; empty when it is missing.
std::wstring VersionText(const std::vector<BYTE>& info, const wchar_t* name) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueW(info.data(), path.c_str(), &value, &length) || !value || length == 0) return {};
    return static_cast<const wchar_t*>(value);
}

// The version every build of the project gives its binaries (from its CMake project).
constexpr WORD kVersion[] = {RV_VERSION_MAJOR, RV_VERSION_MINOR, RV_VERSION_PATCH};
constexpr wchar_t kVersionText[] = L"" RV_VERSION_TEXT;

TEST(ShippedImages, CarryTheProjectsVersion) {
    struct Case {
        const wchar_t* file;
        DWORD fileType;
    };
    const Case cases[] = {
        {rvtest::kModuleFile, VFT_DLL}, {L"NVUT20.DLL", VFT_DLL},    {L"ZADI20.DLL", VFT_DLL},
        {L"picture_server.dll", VFT_DLL}, {L"rvhostres.dll", VFT_DLL}, {L"rvhost.exe", VFT_APP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file);
        const std::wstring path = rvtest::BesideExe(c.file);
        const DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
        ASSERT_NE(0u, size) << "no version resource, error " << GetLastError();
        std::vector<BYTE> info(size);
        ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));

        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT fixedLength = 0;
        ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedLength));
        ASSERT_TRUE(fixed && fixedLength >= sizeof(VS_FIXEDFILEINFO));
        EXPECT_EQ(0xFEEF04BDu, fixed->dwSignature);
        const DWORD ms = MAKELONG(kVersion[1], kVersion[0]), ls = MAKELONG(0, kVersion[2]);
        EXPECT_EQ(ms, fixed->dwFileVersionMS);
        EXPECT_EQ(ls, fixed->dwFileVersionLS);
        EXPECT_EQ(ms, fixed->dwProductVersionMS);
        EXPECT_EQ(ls, fixed->dwProductVersionLS);
        EXPECT_EQ(c.fileType, fixed->dwFileType);

        EXPECT_EQ(kVersionText, VersionText(info, L"FileVersion"));
        EXPECT_EQ(kVersionText, VersionText(info, L"ProductVersion"));
        EXPECT_EQ(std::wstring(c.file), VersionText(info, L"OriginalFilename"));
        EXPECT_FALSE(VersionText(info, L"FileDescription").empty());

        PeFile image;
        ASSERT_TRUE(image.Read(path));
        EXPECT_EQ(std::make_pair(kVersion[0], kVersion[1]), image.ImageVersion());
    }
}

}  // namespace
