// Recording the speaker level into the sound ring.
#include "sound/sound.h"

#include "core/host.h"
#include "core/setting_range.h"
#include "core/z80/z80.h"

int SoundEnable = 0;
uint8_t speaker_enable = 0;
uint8_t sound_port = 0;
uint8_t tape_level = 0;
uint32_t sound_cycles = 0;

namespace {
// A CPU slice whose T-states count for the sound is running, and how many
// of them the sound has taken already.
bool sound_slice = false;
uint32_t sound_slice_taken = 0;
} // namespace

void sound_slice_begin() {
    sound_slice = true;
    sound_slice_taken = 0;
}

void sound_slice_end(uint32_t t) {
    sound_slice = false;
    sound_cycles += t - sound_slice_taken;
}

uint32_t take_sound_cycles() {
    uint32_t d = sound_cycles;
    if (sound_slice) {
        // Up to the instruction now running, so that a speaker change in
        // the middle of a slice is timed to the T-state.
        const uint32_t elapsed = uint32_t(z80_get_cycles_elapsed());
        d += elapsed - sound_slice_taken;
        sound_slice_taken = elapsed;
    }
    sound_cycles = 0;
    return d;
}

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
    host_changed(CHANGED_SOUND);
    host_setting_changed();
}

void set_sound_volume(int volume) {
    if (!setting_in_range("Volume", volume, SOUND_VOLUME_MAX)) return;
    sound_volume.store(volume, std::memory_order_relaxed);
    host_changed(CHANGED_VOLUME);
    host_setting_changed();
}
