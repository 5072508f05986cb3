#include <gtest/gtest.h>

#include <set>

#include "key_map.h"

namespace vok {
namespace {

struct KeyRow {
    uint64_t virtualKey;
    KeyCode key;
};

// Every mapped key of the table, by its virtual-key code.
std::vector<KeyRow> MappedKeys() {
    std::vector<KeyRow> rows = {{0x00, KeyCode::None}};
    for (int i = 0; i < 26; ++i) rows.push_back({uint64_t('A' + i), KeyCode(int(KeyCode::A) + i)});
    for (int i = 0; i < 10; ++i) rows.push_back({uint64_t('0' + i), KeyCode(int(KeyCode::Digit0) + i)});
    for (int i = 0; i < 12; ++i) rows.push_back({uint64_t(0x70 + i), KeyCode(int(KeyCode::F1) + i)});
    for (int i = 0; i < 10; ++i) rows.push_back({uint64_t(0x60 + i), KeyCode(int(KeyCode::Pad0) + i)});
    const KeyRow named[] = {
        {0x26, KeyCode::Up},          {0x28, KeyCode::Down},        {0x25, KeyCode::Left},
        {0x27, KeyCode::Right},       {0x20, KeyCode::Space},       {0x09, KeyCode::Tab},
        {0x10, KeyCode::Shift},       {0x11, KeyCode::Control},     {0x2D, KeyCode::Insert},
        {0x2E, KeyCode::Delete},      {0x24, KeyCode::Home},        {0x23, KeyCode::End},
        {0x21, KeyCode::PageUp},      {0x22, KeyCode::PageDown},    {0x08, KeyCode::Backspace},
        {0x1B, KeyCode::Escape},      {0x0D, KeyCode::Enter},       {0x13, KeyCode::Pause},
        {0x91, KeyCode::ScrollLock},  {0x6A, KeyCode::PadMultiply}, {0x6F, KeyCode::PadDivide},
        {0x6B, KeyCode::PadAdd},      {0x6D, KeyCode::PadSubtract}, {0x6E, KeyCode::PadDecimal},
        {0xBE, KeyCode::Period},      {0xBB, KeyCode::Plus},        {0xBC, KeyCode::Comma},
        {0xBD, KeyCode::Minus},       {0xBA, KeyCode::Oem1},        {0xBF, KeyCode::Oem2},
        {0xC0, KeyCode::Oem3},        {0xDB, KeyCode::Oem4},        {0xDC, KeyCode::Oem5},
        {0xDD, KeyCode::Oem6},        {0xDE, KeyCode::Oem7},        {0xDF, KeyCode::Oem8},
        {0x14, KeyCode::CapsLock},
    };
    rows.insert(rows.end(), std::begin(named), std::end(named));
    return rows;
}

TEST(KeyMap, HoldsTheNinetySixKeysOneToOne) {
    keyMap.clear();
    FillKeyMap();
    const std::vector<KeyRow> rows = MappedKeys();
    ASSERT_EQ(rows.size(), 96u);
    EXPECT_EQ(keyMap.size(), 96u);
    std::set<KeyCode> keys;
    for (const KeyRow& row : rows) {
        EXPECT_EQ(LookUpKey(row.virtualKey), row.key) << "virtual key 0x" << std::hex << row.virtualKey;
        keys.insert(row.key);
    }
    EXPECT_EQ(keys.size(), 96u) << "two virtual keys share an engine key";
    EXPECT_EQ(keys.count(KeyCode(65)), 0u);
    EXPECT_EQ(LookUpKey('W'), KeyCode::W);
    EXPECT_EQ(int(KeyCode::W), 23);
}

TEST(KeyMap, UnmappedCodesBecomeNoneAndAreRemembered) {
    keyMap.clear();
    FillKeyMap();
    // Alt, Clear (keypad 5 without Num Lock), Num Lock, Print Screen, left Windows key, F13.
    for (const uint64_t code : {0x12u, 0x0Cu, 0x90u, 0x2Cu, 0x5Bu, 0x7Cu}) {
        EXPECT_EQ(LookUpKey(code), KeyCode::None) << std::hex << code;
        EXPECT_EQ(keyMap.count(code), 1u);
    }
    EXPECT_EQ(keyMap.size(), 102u);
    EXPECT_EQ(LookUpKey(0x12), KeyCode::None);
    EXPECT_EQ(keyMap.size(), 102u);
}

TEST(KeyMap, FillingAgainLeavesTheMapAsItWas) {
    keyMap.clear();
    FillKeyMap();
    const auto first = keyMap;
    FillKeyMap();
    EXPECT_EQ(keyMap, first);
}

}  // namespace
}  // namespace vok
