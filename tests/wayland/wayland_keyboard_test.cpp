// The Wayland keyboard's translation of key numbers to engine keys, on keymaps compiled
// here as a compositor would send them; and the place of Wayland in the backend table.
#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <xkbcommon/xkbcommon.h>

#include "kestrum/backend.h"
#include "kestrum/errors.h"
#include "xkb_keyboard.h"

namespace vok {
namespace {

// The keymap text of an XKB layout, as a compositor sends it.
std::string KeymapText(const char* layout, const char* variant = "") {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names{"evdev", "pc105", layout, variant, ""};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    std::string text;
    if (keymap != nullptr) {
        char* written = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
        text = written;
        std::free(written);
    }
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    return text;
}

// The modifier mask of a named modifier in the keymap `text`.
uint32_t ModifierMask(const std::string& text, const char* name) {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_keymap* keymap = xkb_keymap_new_from_string(context, text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                    XKB_KEYMAP_COMPILE_NO_FLAGS);
    const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap, name);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    return index == XKB_MOD_INVALID ? 0 : 1u << index;
}

struct KeyCase {
    uint32_t key;
    bool numLock, shift;
    KeyCode expected;
};

TEST(WaylandKeyboard, KeysMapAsOnX11WithNumLockAndShift) {
    const std::string us = KeymapText("us");
    ASSERT_FALSE(us.empty()) << "no XKB data (xkb-data)";
    XkbKeyboard keyboard;
    // The size counts the zero at the end, as the compositor's does.
    ASSERT_TRUE(keyboard.SetKeymap(us.c_str(), us.size() + 1));
    const uint32_t numLock = ModifierMask(us, XKB_MOD_NAME_NUM), shift = ModifierMask(us, XKB_MOD_NAME_SHIFT);
    ASSERT_NE(numLock, 0u);
    const KeyCase cases[] = {
        {KEY_W, false, false, KeyCode::W},           {KEY_A, false, true, KeyCode::A},
        {KEY_1, false, true, KeyCode::Digit1},       {KEY_UP, false, false, KeyCode::Up},
        {KEY_F4, false, false, KeyCode::F4},         {KEY_RIGHTSHIFT, false, false, KeyCode::RightShift},
        {KEY_LEFTALT, false, false, KeyCode::LeftAlt}, {KEY_RIGHTALT, false, false, KeyCode::RightAlt},
        {KEY_LEFTCTRL, false, true, KeyCode::LeftControl}, {KEY_LEFTMETA, false, false, KeyCode::LeftSuper},  {KEY_KPASTERISK, true, false, KeyCode::PadMultiply},
        {KEY_LEFTBRACE, false, false, KeyCode::Oem4}, {KEY_ENTER, false, false, KeyCode::Enter},
        {KEY_KP7, true, false, KeyCode::Pad7},       {KEY_KP7, false, false, KeyCode::Home},
        {KEY_KP7, true, true, KeyCode::Home},        {KEY_KPDOT, true, false, KeyCode::PadDecimal},
        {KEY_KPDOT, false, false, KeyCode::Delete},  {KEY_KP5, false, false, KeyCode::None},
        {KEY_RESERVED, false, false, KeyCode::None}, {KEY_F13, false, false, KeyCode::None},
    };
    for (const KeyCase& c : cases) {
        keyboard.UpdateModifiers(c.shift ? shift : 0, 0, c.numLock ? numLock : 0, 0);
        EXPECT_EQ(int(keyboard.KeyFor(c.key)), int(c.expected))
            << "key " << c.key << ", Num Lock " << c.numLock << ", Shift " << c.shift;
    }
}

// The text a key types: the layout's character under Shift, a compose sequence's result
// (a dead key, then a letter), nothing with Control held.
TEST(WaylandKeyboard, KeysTypeTheLayoutsCharactersAndComposeSequences) {
    // The compose table is the locale's.
    setenv("LC_ALL", "en_US.UTF-8", 1);
    XkbKeyboard german;
    const std::string de = KeymapText("de");
    ASSERT_TRUE(german.SetKeymap(de.c_str(), de.size()));
    EXPECT_EQ(german.TextFor(KEY_MINUS), "\xC3\x9F");
    EXPECT_EQ(german.TextFor(KEY_SEMICOLON), "\xC3\xB6");
    EXPECT_EQ(german.TextFor(KEY_Y), "z");
    german.UpdateModifiers(ModifierMask(de, XKB_MOD_NAME_SHIFT), 0, 0, 0);
    EXPECT_EQ(german.TextFor(KEY_MINUS), "?");
    german.UpdateModifiers(ModifierMask(de, XKB_MOD_NAME_CTRL), 0, 0, 0);
    EXPECT_EQ(german.TextFor(KEY_Y), "");

    XkbKeyboard international;
    const std::string intl = KeymapText("us", "intl");
    ASSERT_TRUE(international.SetKeymap(intl.c_str(), intl.size()));
    EXPECT_EQ(international.TextFor(KEY_APOSTROPHE), "") << "a dead key types nothing yet";
    EXPECT_EQ(international.TextFor(KEY_E), "\xC3\xA9");
    EXPECT_EQ(international.TextFor(KEY_E), "e");
    unsetenv("LC_ALL");
}

TEST(WaylandKeyboard, LettersFollowTheLayoutAndABadKeymapGivesNone) {
    XkbKeyboard keyboard;
    EXPECT_EQ(keyboard.KeyFor(KEY_W), KeyCode::None) << "before any keymap";
    const std::string german = KeymapText("de");
    ASSERT_TRUE(keyboard.SetKeymap(german.c_str(), german.size()));
    // The key right of T is Z on a German keyboard, and the right Alt key is Alt Gr.
    EXPECT_EQ(keyboard.KeyFor(KEY_Y), KeyCode::Z);
    EXPECT_EQ(keyboard.KeyFor(KEY_RIGHTALT), KeyCode::AltGr);
    const char broken[] = "xkb_keymap { nonsense";
    EXPECT_FALSE(keyboard.SetKeymap(broken, sizeof broken));
    EXPECT_EQ(keyboard.KeyFor(KEY_W), KeyCode::None);
}

// Sets the variables the backend is chosen by for one test; puts them back afterwards.
class WaylandBackendChoice : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"KESTRUM_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
            const char* value = std::getenv(name);
            saved.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
            unsetenv(name);
        }
        SetBackendOverride(nullptr);
    }
    void TearDown() override {
        for (const auto& [name, value] : saved)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }
    static std::string Chosen() {
        const Backend* backend = ChooseBackend();
        return backend != nullptr ? backend->name : "none";
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(WaylandBackendChoice, WaylandComesBeforeX11WhenBothAreAnnounced) {
    std::vector<std::string> names;
    for (const Backend& backend : BuiltBackends()) names.push_back(backend.name);
    EXPECT_EQ(names, (std::vector<std::string>{"wayland", "x11", "headless"}));

    setenv("DISPLAY", ":7", 1);
    EXPECT_EQ(Chosen(), "x11");
    setenv("WAYLAND_DISPLAY", "wayland-7", 1);
    EXPECT_EQ(Chosen(), "wayland");
    setenv("KESTRUM_PLATFORM", "x11", 1);
    EXPECT_EQ(Chosen(), "x11");
    unsetenv("DISPLAY");
    setenv("KESTRUM_PLATFORM", "wayland", 1);
    EXPECT_EQ(Chosen(), "wayland");
    // An empty WAYLAND_DISPLAY announces nothing.
    unsetenv("KESTRUM_PLATFORM");
    setenv("WAYLAND_DISPLAY", "", 1);
    ErrorHook previous = SetErrorHook([](ErrorCode, const std::string&) {});
    EXPECT_EQ(Chosen(), "none");
    SetErrorHook(previous);
}

}  // namespace
}  // namespace vok
