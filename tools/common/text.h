// Reading the tools' command lines: whole numbers and file name endings.
#pragma once

#include <string>

// `text` as a whole number of at most `limit`, written only in digits of
// `base` (10 or 16: no sign, no space, no prefix); false when it is not one.
bool ParseWhole(const std::string& text, unsigned limit, unsigned* value, int base = 10);
// True when `text` ends in `ending`, letters compared without their case.
bool EndsWith(const std::string& text, const std::string& ending);
