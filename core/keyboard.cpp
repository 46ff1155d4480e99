// (being written)
#include "core/keyboard.h"
int host_key_position(host_key, key_pos *) { return 0; }
void CheckKeys() {}
void update_keyrate() {}
void pump_key(char) {}
void pump_string(const char *) {}
void press_key(key_pos) {}
void release_keys() {}
