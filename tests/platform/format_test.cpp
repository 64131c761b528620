// wsprintfA as the program uses it ("%08lx" for a failure code) and the rest
// of the platform's conversions, with its 1024-byte limit.
#include <string>

#include "tests/platform/standin_fixture.h"

namespace {

using platformFormat = StandinTest;

// Runs wsprintfA on format strings and compares the text with literals. Most cases go through
// `Formatted`, which prints into 1024 bytes, checks that the returned length equals the text's
// length and hands back a copy. It uses EXPECT_EQ because gtest's ASSERT macros cannot be used in
// a function that returns a value. The limit test calls wsprintfA directly, since it needs a
// larger buffer.
std::string Formatted(const char* format, auto... arguments) {
    char out[1024];
    const int length = wsprintfA(out, format, arguments...);
    EXPECT_EQ(length, static_cast<int>(std::string(out).size())) << format;
    return out;
}

struct IntegerCase {
    const char* format;
    DWORD value;
    const char* expected;
};

TEST_F(platformFormat, IntegerConversionsTakeThirtyTwoBitArguments) {
    const IntegerCase cases[] = {
        {"Direct Draw Init Failed (%08lx)\n", static_cast<DWORD>(DDERR_INVALIDMODE),
         "Direct Draw Init Failed (8876001e)\n"},
        {"%08lx", 0x2A, "0000002a"},
        {"%08lx", 0x80004005u, "80004005"},
        {"%lX", 0xBEEFu, "BEEF"},
        {"%ld", static_cast<DWORD>(-12), "-12"},
        {"%d", static_cast<DWORD>(-2147483647 - 1), "-2147483648"},
        {"%i", 42, "42"},
        {"%lu", 4294967295u, "4294967295"},
        {"[%5d]", 31, "[   31]"},
        {"[%-5d]", 31, "[31   ]"},
        {"%#x", 255, "0xff"},
        {"%.4d", 7, "0007"},
        {"100%% %u", 5, "100% 5"},
    };
    // The value is passed as an unsigned DWORD whatever the format, so the conversion alone
    // decides the sign: -12 travels as 4294967284 and %ld prints it as "-12".
    for (const IntegerCase& c : cases) EXPECT_EQ(Formatted(c.format, c.value), c.expected) << c.format;
}

TEST_F(platformFormat, TextAndCharacters) {
    EXPECT_EQ(Formatted("%s 1998 - [%s]", "KZR", "Morvath Intro"), "KZR 1998 - [Morvath Intro]");
    EXPECT_EQ(Formatted("<%6s|%-4s|%.2s>", "ab", "c", "xyz"), "<    ab|c   |xy>");
    EXPECT_EQ(Formatted("%c%c%c", 'K', 'Z', 'R'), "KZR");
    EXPECT_EQ(Formatted("%s", static_cast<const char*>(nullptr)), "(null)");
}

TEST_F(platformFormat, OutputStopsAtTheLimitOf1024Bytes) {
    const std::string longText(2000, 'x');
    // Twice the limit, so the array does not impose the cut: 1023 characters and the terminator
    // make 1024 bytes.
    char out[2048];
    EXPECT_EQ(wsprintfA(out, "%s%s", longText.c_str(), "end"), 1023);
    EXPECT_EQ(std::string(out), longText.substr(0, 1023));
}

}  // namespace
