#pragma once

#include <string>

namespace vok {

// UTF-8 to UTF-16, as the wide Win32 and GDI+ calls take text and paths. Text that is not
// valid UTF-8 gives an empty string.
std::wstring WidenUtf8(const std::string& text);

}  // namespace vok
