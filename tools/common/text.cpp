/*
 * Strict checks around the more lenient C library calls.
 */
#include "tools/common/text.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

bool ParseWhole(const std::string& text, unsigned limit, unsigned* value, int base) {
    if (text.empty()) return false;
    // strtoul alone would accept leading spaces, a sign or 0x, and stop silently at trailing text.
    for (unsigned char c : text) {
        if (!(base == 16 ? std::isxdigit(c) : std::isdigit(c))) return false;
    }
    errno = 0;
    const unsigned long parsed = std::strtoul(text.c_str(), nullptr, base);
    // errno catches values too large even for unsigned long.
    if (errno || parsed > limit) return false;
    *value = static_cast<unsigned>(parsed);
    return true;
}

bool EndsWith(const std::string& text, const std::string& ending) {
    // Tested first, so that the subtraction cannot wrap below zero.
    return text.size() >= ending.size() &&
           strcasecmp(text.c_str() + text.size() - ending.size(), ending.c_str()) == 0;
}
