#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "key_map.h"

#include <X11/keysym.h>

namespace vok {
namespace {

// The US-layout key symbols of every engine key, in engine key order.
std::vector<std::pair<unsigned long, KeyCode>> EveryEngineKey() {
    std::vector<std::pair<unsigned long, KeyCode>> keys;
    for (unsigned long i = 0; i < 26; ++i) keys.push_back({XK_a + i, KeyCode(1 + i)});
    for (unsigned long i = 0; i < 10; ++i) keys.push_back({XK_0 + i, KeyCode(27 + i)});
    for (unsigned long i = 0; i < 12; ++i) keys.push_back({XK_F1 + i, KeyCode(37 + i)});
    const std::pair<unsigned long, int> named[] = {
        {XK_Up, 49},          {XK_Down, 50},      {XK_Left, 51},       {XK_Right, 52},       {XK_space, 53},
        {XK_Tab, 54},         {XK_Shift_L, 55},   {XK_Control_L, 56},  {XK_Insert, 57},      {XK_Delete, 58},
        {XK_Home, 59},        {XK_End, 60},       {XK_Prior, 61},      {XK_Next, 62},        {XK_BackSpace, 63},
        {XK_Escape, 64},      {XK_Return, 66},    {XK_Pause, 67},      {XK_Scroll_Lock, 68}, {XK_KP_Multiply, 79},
        {XK_KP_Divide, 80},   {XK_KP_Add, 81},    {XK_KP_Subtract, 82}, {XK_KP_Decimal, 83}, {XK_period, 84},
        {XK_equal, 85},       {XK_comma, 86},     {XK_minus, 87},      {XK_semicolon, 88},   {XK_slash, 89},
        {XK_grave, 90},       {XK_bracketleft, 91}, {XK_backslash, 92}, {XK_bracketright, 93}, {XK_apostrophe, 94},
        {XK_Caps_Lock, 96},
    };
    for (const auto& key : named) keys.push_back({key.first, KeyCode(key.second)});
    for (unsigned long i = 0; i < 10; ++i) keys.push_back({XK_KP_0 + i, KeyCode(69 + i)});
    return keys;
}

TEST(X11KeyMap, EachEngineKeyHasItsSymbol) {
    std::set<int> reached;
    for (const auto& [keySym, expected] : EveryEngineKey()) {
        EXPECT_EQ(int(KeyFromKeySym(keySym)), int(expected)) << "keysym 0x" << std::hex << keySym;
        reached.insert(int(KeyFromKeySym(keySym)));
    }
    // Every code from 1 to 96 except the unassigned 65 and Oem8, which no US key produces.
    EXPECT_EQ(reached.size(), 94u);
}

TEST(X11KeyMap, OtherSymbolsAndVariantsOfTheSameKey) {
    const std::pair<unsigned long, KeyCode> cases[] = {
        {XK_A, KeyCode::A},           {XK_Z, KeyCode::Z},           {XK_Shift_R, KeyCode::Shift},
        {XK_Control_R, KeyCode::Control}, {XK_ISO_Left_Tab, KeyCode::Tab}, {XK_KP_Enter, KeyCode::Enter},
        {XK_KP_Home, KeyCode::Home},  {XK_KP_Up, KeyCode::Up},      {XK_KP_Next, KeyCode::PageDown},
        {XK_KP_Delete, KeyCode::Delete}, {XK_plus, KeyCode::Plus},  {XK_KP_Separator, KeyCode::PadDecimal},
        {XK_Alt_L, KeyCode::None},    {XK_Num_Lock, KeyCode::None}, {XK_Print, KeyCode::None},
        {XK_Super_L, KeyCode::None},  {XK_F13, KeyCode::None},      {XK_KP_Begin, KeyCode::None},
        {XK_Menu, KeyCode::None},     {0, KeyCode::None},           {XK_udiaeresis, KeyCode::None},
    };
    for (const auto& [keySym, expected] : cases)
        EXPECT_EQ(int(KeyFromKeySym(keySym)), int(expected)) << "keysym 0x" << std::hex << keySym;
}

TEST(X11KeyMap, KeypadNumbersFollowNumLockAndShift) {
    struct Case {
        unsigned long unshifted, shifted;
        bool numLock, shift;
        unsigned long chosen;
    };
    const Case cases[] = {
        {XK_KP_Home, XK_KP_7, true, false, XK_KP_7},
        {XK_KP_Home, XK_KP_7, false, false, XK_KP_Home},
        {XK_KP_Home, XK_KP_7, true, true, XK_KP_Home},
        {XK_KP_Delete, XK_KP_Decimal, true, false, XK_KP_Decimal},
        {XK_KP_Begin, XK_KP_5, false, false, XK_KP_Begin},
        // Other keys always give their unshifted symbol.
        {XK_a, XK_A, true, true, XK_a},
        {XK_1, XK_exclam, true, false, XK_1},
        {XK_KP_Multiply, XK_KP_Multiply, true, false, XK_KP_Multiply},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseKeySym(c.unshifted, c.shifted, c.numLock, c.shift), c.chosen)
            << std::hex << c.unshifted << " " << c.shifted << " " << c.numLock << c.shift;
}

}  // namespace
}  // namespace vok
