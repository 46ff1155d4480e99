// The game controller's map onto the Lynx keys, its text in the settings
// file, and which keys the controller holds.
#include "keyboard/pad_map.h"

#include <cstring>
#include <sstream>

#include "core/host.h"
#include "core/setting_range.h"
#include "keyboard/key_queue.h"

// Turns button changes of a game controller into presses and releases of Lynx keys through a map
// the user can change. An input's change looks up its key in the map, and a key event goes out
// only when that key's overall state changes. Each change of the map follows one order: let every
// held input go under the old map, alter the map, remake its text, then press the held inputs
// again, so no key is left stuck down. The arrays indexed by input follow the order of the
// pad_input enum.
const char *const pad_input_names[PAD_INPUT_COUNT] = {
    "up", "down", "left", "right", "a", "b", "x", "y", "back", "start", "lb", "rb"};

// The map holds indexes into this table but its text holds the names, so entries can be reordered
// without spoiling a saved text, while renaming one makes an old text refused.
const pad_key_choice pad_key_choices[] = {
    {"none", HOST_KEY_COUNT}, {"UP", HK_UP},         {"DOWN", HK_DOWN},
    {"LEFT", HK_LEFT},        {"RIGHT", HK_RIGHT},   {"SPACE", HK_SPACE},
    {"RETURN", HK_RETURN},    {"ESCAPE", HK_ESCAPE}, {"SHIFT", HK_LSHIFT},
    {"CONTROL", HK_LCTRL},    {"DELETE", HK_BACKSPACE},
    {"0", HK_0}, {"1", HK_1}, {"2", HK_2}, {"3", HK_3}, {"4", HK_4},
    {"5", HK_5}, {"6", HK_6}, {"7", HK_7}, {"8", HK_8}, {"9", HK_9},
    {"A", HK_A}, {"B", HK_B}, {"C", HK_C}, {"D", HK_D}, {"E", HK_E}, {"F", HK_F},
    {"G", HK_G}, {"H", HK_H}, {"I", HK_I}, {"J", HK_J}, {"K", HK_K}, {"L", HK_L},
    {"M", HK_M}, {"N", HK_N}, {"O", HK_O}, {"P", HK_P}, {"Q", HK_Q}, {"R", HK_R},
    {"S", HK_S}, {"T", HK_T}, {"U", HK_U}, {"V", HK_V}, {"W", HK_W}, {"X", HK_X},
    {"Y", HK_Y}, {"Z", HK_Z},
};
const int pad_key_choice_count = int(sizeof pad_key_choices / sizeof pad_key_choices[0]);

int pad_map[PAD_INPUT_COUNT];

namespace {

// The choice of a key's name, or -1.
int choice_named(const std::string &name) {
    for (int c = 0; c < pad_key_choice_count; ++c)
        if (name == pad_key_choices[c].name) return c;
    return -1;
}

// The defaults: the directions the cursor keys, A SPACE, B RETURN, Back
// ESCAPE (the keys Lynx games are played with, and the way out of them).
const char *const default_keys[PAD_INPUT_COUNT] = {
    "UP", "DOWN", "LEFT", "RIGHT", "SPACE", "RETURN", "none", "none", "ESCAPE", "none", "none",
    "none"};

// Written only by pad_input_changed, and kept even for an input mapped to "none".
bool input_down[PAD_INPUT_COUNT];
std::string map_text;

// Call after each change of pad_map, whose entries must be valid indexes, as they are used here
// unchecked.
void remake_text() {
    map_text.clear();
    for (int i = 0; i < PAD_INPUT_COUNT; ++i) {
        if (i) map_text += ' ';
        map_text += std::string(pad_input_names[i]) + "=" + pad_key_choices[pad_map[i]].name;
    }
}

// Key k is pressed by some input that is down.
bool key_held(host_key k) {
    for (int i = 0; i < PAD_INPUT_COUNT; ++i)
        if (input_down[i] && pad_key_choices[pad_map[i]].key == k) return true;
    return false;
}

// Every input let go, its key with it; `was` keeps which were down, to
// press them again under a new map.
void let_go_all(bool was[PAD_INPUT_COUNT]) {
    for (int i = 0; i < PAD_INPUT_COUNT; ++i) {
        // Noted before the release, which clears input_down[i].
        was[i] = input_down[i];
        if (input_down[i]) pad_input_changed(i, 0);
    }
}

void press_again(const bool was[PAD_INPUT_COUNT]) {
    for (int i = 0; i < PAD_INPUT_COUNT; ++i)
        if (was[i]) pad_input_changed(i, 1);
}

// Each default name must stand in pad_key_choices: a -1 from choice_named would be stored and
// later used as an index.
void set_defaults() {
    for (int i = 0; i < PAD_INPUT_COUNT; ++i) pad_map[i] = choice_named(default_keys[i]);
}

// Map at start-up.
struct pad_map_start {
    pad_map_start() {
        set_defaults();
        remake_text();
    }
} start;

} // namespace

void default_pad_map() {
    bool was[PAD_INPUT_COUNT];
    let_go_all(was);
    set_defaults();
    remake_text();
    press_again(was);
}

void set_pad_key(int input, int choice) {
    if (!setting_in_range("Gamepad input", input, PAD_INPUT_COUNT - 1) ||
        !setting_in_range("Gamepad key", choice, pad_key_choice_count - 1))
        return;
    bool was[PAD_INPUT_COUNT];
    let_go_all(was);
    pad_map[input] = choice;
    remake_text();
    press_again(was);
    host_changed(CHANGED_PAD_MAP);
    host_setting_changed();
}

const std::string &pad_map_text() { return map_text; }

void set_pad_map_text(const std::string &text) {
    int map[PAD_INPUT_COUNT];
    // Starts from the current map, so inputs the text leaves out keep their keys; pad_map stays
    // untouched until every word has passed.
    std::memcpy(map, pad_map, sizeof map);
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        const size_t eq = word.find('=');
        int input = -1;
        if (eq != std::string::npos)
            for (int i = 0; i < PAD_INPUT_COUNT; ++i)
                if (word.compare(0, eq, pad_input_names[i]) == 0 &&
                    std::strlen(pad_input_names[i]) == eq)
                    input = i;
        const int choice = eq == std::string::npos ? -1 : choice_named(word.substr(eq + 1));
        if (input < 0 || choice < 0) {
            gui_error((":( Gamepad keys: \"" + word +
                       "\" is not a button (up, down, left, right, a, b, x, y, back, start, lb, "
                       "rb) = a Lynx key (UP, SPACE, RETURN, ESCAPE, A ...): the gamepad has its "
                       "default keys")
                          .c_str());
            default_pad_map();
            host_changed(CHANGED_PAD_MAP);
            host_setting_changed();
            return;
        }
        // A later word for the same input wins: "a=UP a=SPACE" gives SPACE.
        map[input] = choice;
    }
    bool was[PAD_INPUT_COUNT];
    let_go_all(was);
    std::memcpy(pad_map, map, sizeof map);
    remake_text();
    press_again(was);
    host_changed(CHANGED_PAD_MAP);
    host_setting_changed();
}

void pad_input_changed(int input, int down) {
    if (input < 0 || input >= PAD_INPUT_COUNT || input_down[input] == (down != 0)) return;
    const host_key k = pad_key_choices[pad_map[input]].key;
    // Taken before input_down changes, to compare with the state after. With A and B both on
    // SPACE: A down goes false to true and presses; B down and then A up stay true and send
    // nothing; B up goes true to false and releases.
    const bool before = k != HOST_KEY_COUNT && key_held(k);
    input_down[input] = down != 0;
    // The state is already recorded, so a held input without a key presses one as soon as the map
    // gives it one.
    if (k == HOST_KEY_COUNT) return;
    const bool after = key_held(k);
    if (after != before) pad_key_event(k, after ? 1 : 0);
}

// The noted states are dropped, so a button still held counts as up until its next down event.
void release_pad_inputs() {
    bool was[PAD_INPUT_COUNT];
    let_go_all(was);
}

bool pad_input_down(int input) {
    return input >= 0 && input < PAD_INPUT_COUNT && input_down[input];
}
