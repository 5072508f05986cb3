#include "obj_numbers.h"

#include <charconv>
#include <locale>
#include <sstream>
#include <string>
#include <system_error>

namespace morvane::obj {

bool ConvertFloat(const char* start, const char* end, float& value) {
#if !defined(_LIBCPP_VERSION) || _LIBCPP_VERSION >= 200000
    // from_chars rounds correctly, but takes no leading plus.
    const char* first = *start == '+' ? start + 1 : start;
    float converted = 0.0f;
    const auto [last, error] = std::from_chars(first, end, converted);
    if (error == std::errc() && last == end) {
        value = converted;
        return true;
    }
    if (error != std::errc::result_out_of_range) return false;
#endif
    // Out of range: overflow fails, and underflow gives what the stream gives. (libc++
    // before version 20, as in the browser build, has no from_chars for floats: the stream
    // reads every number here then, rounding correctly as well.)
    std::istringstream stream(std::string(start, end));
    stream.imbue(std::locale::classic());
    return bool(stream >> value);
}

}  // namespace morvane::obj
