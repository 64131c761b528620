// Raw-data resources: the table compiled into the program, with the
// replacements a host makes for a run. Names are integer identifiers, given
// as MAKEINTRESOURCEA(id) or as the text "#id"; the data is read in place.
#include <cctype>
#include <cstdlib>
#include <list>
#include <vector>

#include "platform/core/calls.h"
#include "platform/core/core.h"
#include "platform/standin/resource_table.h"

namespace {

struct Replacement {
    std::vector<unsigned char> bytes;
    StandinResource entry;  // data null: the resource is removed
};
// A list, so that handles already given out stay valid when more are added.
std::list<Replacement> replacements;

constexpr int kNoResource = -1;

int ResourceId(LPCSTR name) {
    if (!name) return kNoResource;
    if (IS_INTRESOURCE(name)) return LOWORD(name);
    if (name[0] != '#' || !std::isdigit(static_cast<unsigned char>(name[1]))) return kNoResource;
    char* end = nullptr;
    long id = std::strtol(name + 1, &end, 10);
    return *end == '\0' ? static_cast<int>(id) : kNoResource;
}

const StandinResource* FindEntry(int id) {
    for (auto it = replacements.rbegin(); it != replacements.rend(); ++it) {
        if (it->entry.id == id) return it->entry.data ? &it->entry : nullptr;
    }
    for (const StandinResource* entry = standinResources; entry->id != 0; ++entry) {
        if (entry->id == id) return entry;
    }
    return nullptr;
}

const StandinResource* Entry(HRSRC resource) { return reinterpret_cast<const StandinResource*>(resource); }

}  // namespace

void StandinSetResource(int id, const void* data, DWORD size) {
    Replacement& added = replacements.emplace_back();
    if (data) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        added.bytes.assign(bytes, bytes + size);
    }
    // A replacement of no bytes still needs an address of its own.
    static const unsigned char kEmpty = 0;
    added.entry = {id, data ? (size ? added.bytes.data() : &kEmpty) : nullptr, data ? size : 0};
}

void StandinResetResources() { replacements.clear(); }

HRSRC WINAPI FindResourceA(HMODULE, LPCSTR name, LPCSTR type) {
    if (InjectedNull("FindResourceA")) return nullptr;
    if (type != RT_RCDATA) return nullptr;
    const int id = ResourceId(name);
    if (id <= 0) return nullptr;
    return reinterpret_cast<HRSRC>(const_cast<StandinResource*>(FindEntry(id)));
}

HGLOBAL WINAPI LoadResource(HMODULE, HRSRC resource) {
    if (InjectedNull("LoadResource")) return nullptr;
    if (!resource) return nullptr;
    return const_cast<unsigned char*>(Entry(resource)->data);
}

LPVOID WINAPI LockResource(HGLOBAL loaded) {
    if (InjectedNull("LockResource")) return nullptr;
    return loaded;
}

DWORD WINAPI SizeofResource(HMODULE, HRSRC resource) {
    DWORD result = 0;
    if (Injected("SizeofResource", &result)) return result;
    return resource ? Entry(resource)->size : 0;
}
