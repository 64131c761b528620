// Raw-data resources by "#id" or MAKEINTRESOURCEA(id), read in place, and the
// headless host's replacements.
#include <cstdio>
#include <cstring>

#include "platform/standin/resource_table.h"
#include "tests/platform/standin_fixture.h"

namespace {

using platformResources = StandinTest;

// Looks up raw-data resources and compares them with the entries of `standinResources`, a table
// that ends at the entry whose id is 0. `TableEntry` gives the expected entry, while `Read` takes
// the API route from FindResourceA to LockResource and SizeofResource. The data pointers
// themselves are compared, so a copy with equal bytes would fail. Replacements stay in force until
// HeadlessReset.
const StandinResource* TableEntry(int id) {
    for (const StandinResource* entry = standinResources; entry->id; ++entry) {
        if (entry->id == id) return entry;
    }
    return nullptr;
}

// The bytes and size of the resource found by `name`, as the program reads them.
struct Found {
    const void* data;
    DWORD size;
};

Found Read(LPCSTR name) {
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC resource = FindResourceA(module, name, RT_RCDATA);
    // A name that is not found gives null data and size 0, so a test can check removal by the
    // pointer alone.
    if (!resource) return {nullptr, 0};
    return {LockResource(LoadResource(module, resource)), SizeofResource(module, resource)};
}

TEST_F(platformResources, TheCarriedResourcesAreFoundByTextOrNumber) {
    for (int id : {101, 104}) {
        const StandinResource* entry = TableEntry(id);
        ASSERT_NE(entry, nullptr) << id;
        char text[8];
        std::snprintf(text, sizeof text, "#%d", id);
        for (Found found : {Read(text), Read(MAKEINTRESOURCEA(id))}) {
            EXPECT_EQ(found.data, entry->data) << id << ": read in place";
            EXPECT_EQ(found.size, entry->size) << id;
        }
    }
}

TEST_F(platformResources, OtherNamesAndTypesFindNothing) {
    for (LPCSTR name : {"#999", "101", "#", "#10x", "#-101", static_cast<LPCSTR>(MAKEINTRESOURCEA(999))}) {
        // The name is printed as a number because MAKEINTRESOURCEA(999) is an integer in a
        // pointer's place; streaming it as text would read from address 999.
        EXPECT_EQ(FindResourceA(nullptr, name, RT_RCDATA), nullptr) << reinterpret_cast<uintptr_t>(name);
    }
    EXPECT_EQ(FindResourceA(nullptr, "#101", MAKEINTRESOURCEA(2)), nullptr) << "a bitmap is not raw data";
}

TEST_F(platformResources, ARunMayReplaceOrRemoveAResourceUntilTheReset) {
    const unsigned char replacement[] = {1, 2, 3};
    HeadlessSetResource(101, replacement, sizeof replacement);
    Found found = Read("#101");
    // ASSERT stops the test before memcmp could read three bytes from a missing or shorter
    // resource.
    ASSERT_EQ(found.size, 3u);
    EXPECT_EQ(std::memcmp(found.data, replacement, 3), 0);

    HeadlessSetResource(104, nullptr, 0);
    EXPECT_EQ(Read("#104").data, nullptr);

    HeadlessReset();
    EXPECT_EQ(Read("#101").data, TableEntry(101)->data);
    EXPECT_EQ(Read("#104").data, TableEntry(104)->data);
}

}  // namespace
