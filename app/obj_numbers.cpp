#include "obj_numbers.h"

#include <charconv>
#include <cstdint>
#include <locale>
#include <sstream>
#include <string>
#include <system_error>

namespace obj {
namespace {

// Powers of ten that a float holds exactly.
const float kExactPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

}  // namespace

bool ReadFloat(const char*& cursor, const char* end, float& value) {
    SkipBlanks(cursor, end);
    const char* p = cursor;
    const char* const start = p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    uint64_t mantissa = 0;
    int significant = 0;
    int scale = 0;
    bool sawDigit = false;
    bool sawPoint = false;
    for (; p != end; ++p) {
        if (IsDigit(*p)) {
            sawDigit = true;
            if (sawPoint) --scale;
            if (mantissa != 0 || *p != '0') {
                // Beyond 19 digits the text goes to the general conversion below.
                if (significant < 19) mantissa = mantissa * 10 + uint64_t(*p - '0');
                ++significant;
            }
        } else if (*p == '.' && !sawPoint) {
            sawPoint = true;
        } else {
            break;
        }
    }
    bool sawExponent = false;
    bool exponentDigits = false;
    int64_t exponent = 0;
    if (p != end && (*p == 'e' || *p == 'E') && sawDigit) {
        sawExponent = true;
        ++p;
        bool exponentNegative = false;
        if (p != end && (*p == '+' || *p == '-')) {
            exponentNegative = *p == '-';
            ++p;
        }
        for (; p != end && IsDigit(*p); ++p) {
            exponentDigits = true;
            if (exponent < 100000) exponent = exponent * 10 + (*p - '0');
        }
        if (exponentNegative) exponent = -exponent;
    }
    cursor = p;
    if (!sawDigit || (sawExponent && !exponentDigits)) return false;

    const int64_t power = exponent + scale;
    if (significant <= 19 && mantissa <= (uint64_t(1) << 24) && power >= -10 && power <= 10) {
        // Both operands are exact, so one rounding gives the correctly rounded value.
        float magnitude = float(mantissa);
        if (mantissa != 0) magnitude = power >= 0 ? magnitude * kExactPowersOfTen[power] : magnitude / kExactPowersOfTen[-power];
        value = negative ? -magnitude : magnitude;
        return true;
    }
    // from_chars rounds correctly too, but takes no leading plus.
    const char* first = *start == '+' ? start + 1 : start;
    float converted = 0.0f;
    const auto [last, error] = std::from_chars(first, p, converted);
    if (error == std::errc() && last == p) {
        value = converted;
        return true;
    }
    if (error != std::errc::result_out_of_range) return false;
    // Out of range: overflow fails, and underflow gives what the stream gives.
    std::istringstream stream(std::string(start, p));
    stream.imbue(std::locale::classic());
    return bool(stream >> value);
}

}  // namespace obj
