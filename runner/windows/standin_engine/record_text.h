// How the stand-in engine writes bytes into its record, so that tests can
// compare arguments in any encoding as plain text.
#pragma once

#include <string>

inline std::string recordHex(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string result;
    for (unsigned char c : bytes) {
        result.push_back(digits[c >> 4]);
        result.push_back(digits[c & 15]);
    }
    return result;
}
