#pragma once

// The OBJ reader's numbers: items are read as formatted extraction from a text stream in
// the C locale reads them, whatever the process locale.

#include <cstdint>

namespace morvane::obj {

// Whitespace of the C locale, which separates the items of a line.
inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

inline void SkipBlanks(const char*& cursor, const char* end) {
    while (cursor != end && IsBlank(*cursor)) ++cursor;
}

// Powers of ten that a float holds exactly.
inline constexpr float kExactPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

// The number written in [first, last), of the form ReadFloat takes, correctly rounded as
// the stream converts it; false when it overflows.
bool ConvertFloat(const char* first, const char* last, float& value);

// Reads one number at `cursor` as `std::istream >> float` does in the C locale: blanks
// skipped, then the longest run of the form [+-] digits [. digits] [(e|E) [+-] digits]
// taken, and that text converted with correct rounding. Fails, as the stream does, when
// the text is no complete number or overflows; the cursor then stays past the text taken.
// Short numbers are converted here; the rest by ConvertFloat.
inline bool ReadFloat(const char*& cursor, const char* end, float& value) {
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
    return ConvertFloat(start, p, value);
}

}  // namespace morvane::obj
