#pragma once

// The OBJ reader's numbers: items are read as formatted extraction from a text stream in
// the C locale reads them, whatever the process locale.

namespace obj {

// Whitespace of the C locale, which separates the items of a line.
inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

inline void SkipBlanks(const char*& cursor, const char* end) {
    while (cursor != end && IsBlank(*cursor)) ++cursor;
}

// Reads one number at `cursor` as `std::istream >> float` does in the C locale: blanks
// skipped, then the longest run of the form [+-] digits [. digits] [(e|E) [+-] digits]
// taken, and that text converted with correct rounding. Fails, as the stream does, when
// the text is no complete number or overflows; the cursor then stays past the text taken.
bool ReadFloat(const char*& cursor, const char* end, float& value);

}  // namespace obj
