// Recording the speaker level into the sound ring.
#include "sound/sound.h"

#include "settings/config.h"
#include "core/host.h"
#include "machine/machine.h"
#include "tape/tape_signal.h"

int SoundEnable = 0;
uint8_t speaker_enable = 0;
uint8_t sound_port = 0;

// The sound port value in effect since the previous update.
static int8_t sound_port_last = 0;

void update_sound() {
    // Durations are kept to 20 bits.
    const uint32_t d = take_sound_cycles() & 0xFFFFF;
    // Only the low six bits of the port reach the level (0x3F gives 0xFC);
    // the raw tape signal is mixed in so tape playback is audible.
    const uint8_t level = uint8_t(sound_port_last * 4 + tape_level);
    sound_ring_record(level, d);
    sound_port_last = int8_t(sound_port);
}

void speaker_latch_write(uint8_t value) { speaker_enable = value & 1; }

void sound_port_write(uint8_t value) {
    sound_port = value;
    if (SoundEnable) update_sound();
}

void reset_speaker() {
    speaker_enable = 0;
    sound_port = 0;
    sound_port_last = 0;
}

void sound_reset() {
    sound_ring_reset();
    sound_port_last = 0;
}

void set_SoundEnable(int flag) {
    SoundEnable = flag;
    update_gui_sound(flag != 0);
    saveconfigfile();
}
