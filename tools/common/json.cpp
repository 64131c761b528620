/*
 * Builds the quoted string in one pass, byte by byte, so a multi-byte character comes out as one
 * escape per byte.
 */
#include "tools/common/json.h"

#include <cstdio>

namespace {

constexpr unsigned char kLastPlain = 0x7E;

}  // namespace

std::string JsonString(const char* text, size_t size) {
    std::string out = "\"";
    for (size_t i = 0; i < size; ++i) {
        // Unsigned, because a negative char would be sign-extended and print as ffffffe9 instead
        // of 00e9.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < ' ' || c > kLastPlain) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string JsonString(const std::string& text) { return JsonString(text.data(), text.size()); }
