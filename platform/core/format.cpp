// wsprintfA: %d %i %u %x %X %s %c and %% with flags, width and precision. The
// 'l' length modifier means a 32-bit argument, which every integer argument
// is here, so it is dropped and the rest is done by the C library. Like the
// platform it writes at most 1024 bytes, the terminating zero included.
#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/core/calls.h"

namespace {

constexpr size_t kFormatLimit = 1024;
const char kFlags[] = "-+ #0";
const char kConversions[] = "diuxXcs";

// One conversion of `directive` (without its letter) for `conversion`, one of
// kConversions, taking its argument from `args`.
std::string Convert(const std::string& directive, char conversion, va_list& args) {
    const std::string format = directive + conversion;
    char piece[kFormatLimit];
    if (conversion == 's') {
        const char* text = va_arg(args, const char*);
        std::snprintf(piece, sizeof piece, format.c_str(), text ? text : "(null)");
    } else if (conversion == 'd' || conversion == 'i' || conversion == 'c') {
        std::snprintf(piece, sizeof piece, format.c_str(), va_arg(args, int));
    } else {
        std::snprintf(piece, sizeof piece, format.c_str(), va_arg(args, unsigned));
    }
    return piece;
}

std::string Format(const char* format, va_list& args) {
    std::string text;
    for (const char* p = format; *p;) {
        if (*p != '%') {
            text += *p++;
            continue;
        }
        const char* start = p++;
        std::string directive = "%";
        while (*p && std::strchr(kFlags, *p)) directive += *p++;
        while (std::isdigit(static_cast<unsigned char>(*p))) directive += *p++;
        if (*p == '.') {
            directive += *p++;
            while (std::isdigit(static_cast<unsigned char>(*p))) directive += *p++;
        }
        while (*p == 'l') p++;
        const char conversion = *p;
        if (!conversion) {
            text += start;
            break;
        }
        p++;
        if (conversion == '%') {
            text += '%';
        } else if (std::strchr(kConversions, conversion)) {
            text += Convert(directive, conversion, args);
        } else {
            text.append(start, p);  // not a conversion: written as it stands
        }
    }
    return text;
}

}  // namespace

int wsprintfA(LPSTR out, LPCSTR format, ...) {
    int result = 0;
    if (Injected("wsprintfA", &result)) {
        if (out) out[0] = '\0';
        return result;
    }
    if (!out || !format) return 0;
    va_list args;
    va_start(args, format);
    std::string text = Format(format, args);
    va_end(args);
    text.resize(std::min(text.size(), kFormatLimit - 1));
    std::memcpy(out, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size());
}
