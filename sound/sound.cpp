// Recording the speaker level into the sound ring.
#include "sound/sound.h"

#include "core/host.h"
#include "core/setting_range.h"
#include "core/z80/z80.h"

int SoundEnable = 0;
speaker_state speaker;

void sound_slice_begin() {
    speaker.sound_slice = true;
    speaker.sound_slice_taken = 0;
}

void sound_slice_end(uint32_t t) {
    speaker.sound_slice = false;
    speaker.sound_cycles += t - speaker.sound_slice_taken;
}

uint32_t take_sound_cycles() {
    uint32_t d = speaker.sound_cycles;
    if (speaker.sound_slice) {
        // Up to the instruction now running, so that a speaker change in
        // the middle of a slice is timed to the T-state.
        const uint32_t elapsed = uint32_t(z80_get_cycles_elapsed());
        d += elapsed - speaker.sound_slice_taken;
        speaker.sound_slice_taken = elapsed;
    }
    speaker.sound_cycles = 0;
    return d;
}

void update_sound() {
    // An interval longer than an entry holds (20 bits) goes in as several
    // entries of the same level, so that no time is dropped.
    uint32_t d = take_sound_cycles();
    // Only the low six bits of the port reach the level (0x3F gives 0xFC);
    // the raw tape signal is mixed in so tape playback is audible.
    const uint8_t level = uint8_t(speaker.sound_port_last * 4 + speaker.tape_level);
    while (d > SOUND_ENTRY_MAX) {
        sound_ring_record(level, SOUND_ENTRY_MAX);
        d -= SOUND_ENTRY_MAX;
    }
    sound_ring_record(level, d);
    speaker.sound_port_last = int8_t(speaker.sound_port);
}

void sound_frame_end() {
    if (!sound_ring.listened.load(std::memory_order_relaxed)) return;
    if (speaker.sound_cycles == 0 && !speaker.sound_slice) return;
    update_sound();
}

void speaker_latch_write(uint8_t value) { speaker.enable = value & 1; }

void sound_port_write(uint8_t value) {
    speaker.sound_port = value;
    if (SoundEnable) update_sound();
}

void reset_speaker() {
    // The T-states counted for the sound go on: they are time the machine
    // has run, not a setting of the speaker.
    speaker_state s{};
    s.sound_cycles = speaker.sound_cycles;
    s.sound_slice = speaker.sound_slice;
    s.sound_slice_taken = speaker.sound_slice_taken;
    speaker = s;
}

void sound_reset() {
    sound_ring_reset();
    speaker.sound_port_last = 0;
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
