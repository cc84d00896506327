// The resources of zumbel_staff.exe as Windows reads them back.
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace zumbel_windows_test;

namespace {

std::wstring programPath()
{
    return programFolder() + L"\\zumbel_staff.exe";
}

// An empty result means that the file has no version resource or that it couldn't be read; callers
// must check for that before querying the block.
std::vector<BYTE> versionBlock()
{
    const std::wstring path = programPath();
    DWORD unused = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &unused);
    std::vector<BYTE> block(size);
    if (size == 0 || !::GetFileVersionInfoW(path.c_str(), 0, size, block.data()))
        block.clear();
    return block;
}

// In the query, 0409 is the language, US English, and 04e4 is code page 1252 in hexadecimal.
// VerQueryValueW returns a pointer into block, so the text is copied out. "<missing>" keeps an
// absent name apart from one whose text is empty.
std::wstring versionText(std::vector<BYTE> &block, const std::wstring &name)
{
    void *value = nullptr;
    UINT length = 0;
    const std::wstring query = L"\\StringFileInfo\\040904e4\\" + name;
    if (!::VerQueryValueW(block.data(), query.c_str(), &value, &length) || length == 0)
        return L"<missing>";
    return std::wstring(static_cast<const wchar_t *>(value));
}

TEST(Resources, VersionBlockCarriesTheBuildsVersionAndNames)
{
    std::vector<BYTE> block = versionBlock();
    ASSERT_FALSE(block.empty());
    void *value = nullptr;
    UINT length = 0;
    // The single backslash asks for the root of the block, which is the fixed,
    // language-independent part.
    ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", &value, &length));
    const auto *fixed = static_cast<const VS_FIXEDFILEINFO *>(value);
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(2, 1));
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(9, 1));
    EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(2, 1));
    EXPECT_EQ(fixed->dwProductVersionLS, MAKELONG(9, 1));

    const std::pair<std::wstring, std::wstring> texts[] = {
        {L"FileVersion", L"1.2.1+9"},          {L"ProductVersion", L"1.2.1+9"},
        {L"FileDescription", L"zumbel_staff"}, {L"InternalName", L"zumbel_staff"},
        {L"ProductName", L"zumbel_staff"},     {L"OriginalFilename", L"zumbel_staff.exe"},
    };
    for (const auto &[name, expected] : texts)
        EXPECT_EQ(versionText(block, name), expected) << std::string(name.begin(), name.end());
    const std::wstring company = versionText(block, L"CompanyName");
    EXPECT_NE(company, L"<missing>");
    EXPECT_FALSE(company.empty());
    EXPECT_NE(versionText(block, L"LegalCopyright").find(company), std::wstring::npos);
}

// Loads the program as data for each test, so its resources can be read without running any of its
// code.
class ProgramResources : public ::testing::Test {
protected:
    void SetUp() override
    {
        module_ = ::LoadLibraryExW(programPath().c_str(), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs when the assertion in SetUp has failed, and then there is no module
        // to free.
        if (module_)
            ::FreeLibrary(module_);
    }
    // Returns a copy of the raw bytes, or an empty string when the resource isn't found. The size
    // is passed explicitly because icon data contains zero bytes.
    std::string resource(LPCWSTR name, LPCWSTR type) const
    {
        HRSRC found = ::FindResourceW(module_, name, type);
        if (!found)
            return {};
        HGLOBAL loaded = ::LoadResource(module_, found);
        const auto *bytes = static_cast<const char *>(::LockResource(loaded));
        return std::string(bytes, ::SizeofResource(module_, found));
    }
    HMODULE module_ = nullptr;
};

#pragma pack(push, 2)
// One entry of the icon group as it is stored: 4 single bytes, then 2 + 2 + 4 + 2, which makes 14.
// The packing of 2 matters because normal alignment would pad the struct to 16 and each entry
// after the first would be read from the wrong place.
struct GroupIconEntry {
    BYTE width;
    BYTE height;
    BYTE colours;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

TEST_F(ProgramResources, IconGroup101HoldsTheTenImages)
{
    const std::string group = resource(MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14)); // RT_GROUP_ICON
    // The group opens with a header of three 16-bit words, 6 bytes in all, and the count is the
    // third, at offset 4. The minimum size is checked before that read.
    ASSERT_GE(group.size(), 6u);
    WORD count = 0;
    std::memcpy(&count, group.data() + 4, sizeof count);
    ASSERT_EQ(count, 10);
    // For ten images this is 6 + 10 * 14 = 146 bytes, so the entries read below all lie inside the
    // data.
    ASSERT_EQ(group.size(), 6u + count * sizeof(GroupIconEntry));
    std::vector<std::pair<int, int>> images;
    for (WORD i = 0; i < count; ++i) {
        GroupIconEntry entry{};
        std::memcpy(&entry, group.data() + 6 + i * sizeof entry, sizeof entry);
        // One byte can't hold 256, so the format stores that width as 0.
        const int size = entry.width == 0 ? 256 : entry.width;
        images.emplace_back(size, entry.bitCount);
        // The group only describes the images; each one is a resource of its own, found by the
        // entry's id, and its real size must match the size the entry states.
        const std::string image = resource(MAKEINTRESOURCEW(entry.id), MAKEINTRESOURCEW(3)); // RT_ICON
        EXPECT_EQ(image.size(), entry.bytes) << size << "x" << entry.bitCount;
        // Windows can make an icon of every image.
        HICON icon = ::CreateIconFromResourceEx(reinterpret_cast<BYTE *>(const_cast<char *>(image.data())),
                                                static_cast<DWORD>(image.size()), TRUE, 0x00030000, size, size, 0);
        EXPECT_NE(icon, nullptr) << size << "x" << entry.bitCount;
        if (icon)
            ::DestroyIcon(icon);
    }
    // Size and bits per pixel in stored order, so moving an image within the icon fails the test
    // as well as dropping one.
    const std::vector<std::pair<int, int>> expected = {{256, 32}, {48, 4},  {48, 8}, {48, 32}, {32, 4},
                                                       {32, 8},   {32, 32}, {16, 4}, {16, 8},  {16, 32}};
    EXPECT_EQ(images, expected);
}

// Looks for fragments, not the whole text, so layout and other entries may change freely. The last
// fragment is the identifier by which a manifest declares support for Windows 10.
TEST_F(ProgramResources, ManifestAsksForNoElevationPerMonitorDpiAndWindows10)
{
    const std::string manifest = resource(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)); // RT_MANIFEST
    for (const char *part :
         {"level=\"asInvoker\"", "uiAccess=\"false\"", ">PerMonitorV2<", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
}

} // namespace
