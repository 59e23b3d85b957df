// The resources orvanta.exe carries, read back from the built file.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "program_folder.h"

namespace orvanta::test {
namespace {

// A full path, so that loading does not depend on the DLL search order or the working directory.
std::wstring HostPath() {
    return ProgramFolder() + L"\\orvanta.exe";
}

class ResourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Maps the file for its resources only: none of its code runs and its imports are not
        // loaded.
        module = ::LoadLibraryExW(HostPath().c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module, nullptr);
    }
    // GoogleTest calls this even when the assertion in SetUp failed, hence the null check.
    void TearDown() override {
        if (module != nullptr) {
            ::FreeLibrary(module);
        }
    }

    // Copies the bytes out, so the result does not depend on the module staying loaded. The size
    // is passed along because binary resources contain zero bytes. A missing resource gives an
    // empty string.
    std::string Resource(const wchar_t* type, int id) const {
        const HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(id), type);
        if (found == nullptr) {
            return {};
        }
        const auto* data = static_cast<const char*>(::LockResource(::LoadResource(module, found)));
        return std::string(data, ::SizeofResource(module, found));
    }

    HMODULE module = nullptr;
};

TEST_F(ResourcesTest, ManifestAsksForPerMonitorDpiOnWindows10) {
    int manifests = 0;
    ::EnumResourceNamesW(
        module, RT_MANIFEST,
        [](HMODULE, LPCWSTR, LPWSTR, LONG_PTR count) {
            // The counter travels through the callback's LONG_PTR parameter, since a lambda that
            // captures could not be converted to the function pointer needed here.
            ++*reinterpret_cast<int*>(count);
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&manifests));
    EXPECT_EQ(manifests, 1);

    // Windows takes the manifest of an executable from resource ID 1.
    const std::string manifest = Resource(RT_MANIFEST, 1);
    // Plain text searches, so quotes and spacing must match too. The angle brackets around
    // PerMonitorV2 require it to be the element's whole content.
    for (const char* expected : {"level=\"asInvoker\"", "uiAccess=\"false\"", ">PerMonitorV2<",
                                 "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"}) {
        EXPECT_NE(manifest.find(expected), std::string::npos) << expected;
    }
}

TEST_F(ResourcesTest, VersionBlock) {
    const std::wstring path = HostPath();
    DWORD handle = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &handle);
    ASSERT_GT(size, 0u);
    // VerQueryValueW returns pointers into this block, so it must outlive `fixed`, `translation`
    // and `value`.
    std::string block(size, '\0');
    ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // Each half packs two 16-bit numbers: 0x00010000 is 1.0 and 0x00000001 is 0.1, together
    // 1.0.0.1.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000001u);

    WORD* translation = nullptr;
    ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                                 reinterpret_cast<void**>(&translation), &length));
    // The length is in bytes here: one pair of WORDs, language first and code page second, so a
    // single translation.
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 1252);

    const std::pair<const wchar_t*, const wchar_t*> strings[] = {
        {L"FileVersion", L"1.0.0+1"},  {L"ProductVersion", L"1.0.0+1"}, {L"FileDescription", L"orvanta"},
        {L"InternalName", L"orvanta"}, {L"ProductName", L"orvanta"},    {L"OriginalFilename", L"orvanta.exe"},
    };
    for (const auto& [name, expected] : strings) {
        // The key repeats that pair in hex: 0409 for the language and 04e4, which is 1252, for the
        // code page.
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904e4\\") + name;
        wchar_t* value = nullptr;
        ASSERT_TRUE(::VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length))
            << "missing " << std::string(query.begin(), query.end());
        EXPECT_EQ(std::wstring(value), expected);
    }
}

TEST_F(ResourcesTest, ApplicationIconIsGroup101WithOne32BitImage) {
#pragma pack(push, 2)
    struct GroupIconHeader {
        WORD reserved;
        WORD type;
        WORD count;
    };
    // Takes 14 bytes with 2-byte packing. Default alignment would pad it to 16, and the size check
    // below would fail.
    struct GroupIconEntry {
        BYTE width;
        BYTE height;
        BYTE colorCount;
        BYTE reserved;
        WORD planes;
        WORD bitCount;
        DWORD bytes;
        WORD id;
    };
#pragma pack(pop)
    const std::string group = Resource(RT_GROUP_ICON, 101);
    // 6 bytes of header and 14 for one entry make 20; a second image would make the group longer.
    ASSERT_EQ(group.size(), sizeof(GroupIconHeader) + sizeof(GroupIconEntry));
    const auto* header = reinterpret_cast<const GroupIconHeader*>(group.data());
    EXPECT_EQ(header->type, 1);
    EXPECT_EQ(header->count, 1);
    const auto* entry = reinterpret_cast<const GroupIconEntry*>(header + 1);
    EXPECT_EQ(entry->bitCount, 32);
    // The group only describes the image; its pixels are in a separate RT_ICON resource under this
    // ID.
    EXPECT_FALSE(Resource(RT_ICON, entry->id).empty());
    EXPECT_NE(::LoadIconW(module, MAKEINTRESOURCEW(101)), nullptr);
}

}  // namespace
}  // namespace orvanta::test
