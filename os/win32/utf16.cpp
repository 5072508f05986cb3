/*
 * Turns UTF-8 into UTF-16 by measuring first, then converting into a buffer of that size.
 */
#include "utf16.h"

#include <vector>

#include "windows_include.h"

namespace vok {

std::wstring WidenUtf8(const std::string& text) {
    // With -1 the text ends at its first NUL: "abc" gives 4, invalid UTF-8 gives 0.
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.c_str(), -1, nullptr, 0);
    if (length <= 0) return std::wstring();
    std::vector<wchar_t> buffer(std::size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.c_str(), -1, buffer.data(), length);
    // The count includes the terminator.
    return std::wstring(buffer.data());
}

}  // namespace vok
