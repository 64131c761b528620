// JSON strings as every tool writes them.
#pragma once

#include <cstddef>
#include <string>

// `size` bytes of `text` as a JSON string: quotes and backslashes escaped, a
// line feed as \n, every other control character and every byte above 0x7E
// as \u00XX (the texts the tools print, module names among them, have no
// known encoding), so that the result is plain ASCII.
std::string JsonString(const char* text, size_t size);
std::string JsonString(const std::string& text);
