#pragma once
// UTF-8, the encoding terminals, pages and images take their characters in.

#include <string>

namespace veldran::platform {

// Appends the UTF-8 bytes of a character (a code point up to U+10FFFF).
void appendUtf8(std::string& out, char32_t character);

}  // namespace veldran::platform
