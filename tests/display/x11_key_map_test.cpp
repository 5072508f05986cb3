#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "key_map.h"

#include <X11/keysym.h>

namespace vok {
namespace {

// Each engine key comes from some symbol of Latin-1 or of the function keys: codes 1 to
// 106 but the unassigned 65, Oem8, which no US key produces, and Shift, Control and Alt,
// which the engine derives from their sides. The contiguous runs start and end where X
// puts them.
TEST(X11KeyMap, EachEngineKeyHasASymbol) {
    std::set<int> reached;
    for (unsigned long keySym = 0x20; keySym <= 0xFF; ++keySym) reached.insert(int(KeyFromKeySym(keySym)));
    for (unsigned long keySym = 0xFE00; keySym <= 0xFFFF; ++keySym) reached.insert(int(KeyFromKeySym(keySym)));
    reached.erase(int(KeyCode::None));
    EXPECT_EQ(reached.size(), 101u);
    for (const KeyCode missing : {KeyCode(65), KeyCode::Oem8, KeyCode::Shift, KeyCode::Control, KeyCode::Alt})
        EXPECT_EQ(reached.count(int(missing)), 0u) << int(missing);

    const std::pair<unsigned long, KeyCode> runEnds[] = {
        {XK_a, KeyCode::A},   {XK_z, KeyCode::Z},     {XK_0, KeyCode::Digit0},  {XK_9, KeyCode::Digit9},
        {XK_F1, KeyCode::F1}, {XK_F12, KeyCode::F12}, {XK_KP_0, KeyCode::Pad0}, {XK_KP_9, KeyCode::Pad9},
    };
    for (const auto& [keySym, expected] : runEnds)
        EXPECT_EQ(int(KeyFromKeySym(keySym)), int(expected)) << "keysym 0x" << std::hex << keySym;
}

TEST(X11KeyMap, OtherSymbolsAndVariantsOfTheSameKey) {
    const std::pair<unsigned long, KeyCode> cases[] = {
        {XK_A, KeyCode::A},           {XK_Z, KeyCode::Z},           {XK_Shift_R, KeyCode::RightShift},
        {XK_Control_R, KeyCode::RightControl}, {XK_Alt_R, KeyCode::RightAlt}, {XK_Meta_L, KeyCode::LeftAlt},
        {XK_ISO_Level3_Shift, KeyCode::AltGr}, {XK_Super_R, KeyCode::RightSuper}, {XK_ISO_Left_Tab, KeyCode::Tab}, {XK_KP_Enter, KeyCode::Enter},
        {XK_KP_Home, KeyCode::Home},  {XK_KP_Up, KeyCode::Up},      {XK_KP_Next, KeyCode::PageDown},
        {XK_KP_Delete, KeyCode::Delete}, {XK_plus, KeyCode::Plus},  {XK_KP_Separator, KeyCode::PadDecimal},
        {XK_Alt_L, KeyCode::LeftAlt}, {XK_Num_Lock, KeyCode::None}, {XK_Print, KeyCode::None},
        {XK_Super_L, KeyCode::LeftSuper}, {XK_Hyper_L, KeyCode::None}, {XK_F13, KeyCode::None},      {XK_KP_Begin, KeyCode::None},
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
// The characters that key symbols type, as UTF-8.
TEST(X11KeyMap, SymbolsTypeTheirCharacters) {
    const struct {
        unsigned long keySym;
        const char* text;
    } rows[] = {
        {XK_a, "a"},
        {XK_A, "A"},
        {XK_space, " "},
        {XK_asciitilde, "~"},
        {XK_eacute, "\xC3\xA9"},
        {XK_ssharp, "\xC3\x9F"},
        {XK_nobreakspace, "\xC2\xA0"},
        {0x10020AC, "\xE2\x82\xAC"},    // the euro sign as a Unicode symbol
        {0x101F600, "\xF0\x9F\x98\x80"},  // beyond the basic plane
        {0x100D800, ""},                 // a surrogate is no character
        {XK_KP_5, "5"},
        {XK_KP_Add, "+"},
        {XK_KP_Decimal, "."},
        {XK_Return, ""},
        {XK_BackSpace, ""},
        {XK_Shift_L, ""},
        {XK_KP_Enter, ""},
        {0x7F, ""},
    };
    for (const auto& row : rows) EXPECT_EQ(KeySymText(row.keySym), row.text) << std::hex << row.keySym;
}

}  // namespace vok
