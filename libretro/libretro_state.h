// The core's save state: the machine state (state/state_file.h, without
// the media) in a frame of one size for a given machine type and content,
// as the frontend's rewind and run-ahead need it. The frame is a magic, the
// state's own length, the state, and zeros up to the size fixed when the
// content was loaded: the room the typing queue can take at most, so that
// no amount of typing changes the size.
//
// After the state comes what the Lynx has recorded on the tape: the span it
// has recorded over since the content was loaded (the samples that differ
// from the content's), at most LIBRETRO_TAPE_WINDOW samples; a recording
// that outgrows it has no state (said once). Loading a state puts the tape
// back as it was: the content's samples where the Lynx recorded since (from
// a copy of the content kept at load), the state's recording over them.
//
// Left out: the tape's own samples and the disks' images (the tape or disk
// given as content stays where it is; the state says where the machine
// stands on it), the disks' writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The first bytes of every frame.
constexpr char LIBRETRO_STATE_MAGIC[4] = {'R', 'D', 'L', 'R'};
// The magic, the state's length and the recorded span's start and end.
constexpr size_t LIBRETRO_STATE_HEAD = 16;
// Samples of recording a state holds at most: 47 s at 44,100 Hz.
constexpr uint32_t LIBRETRO_TAPE_WINDOW = 1u << 21;
// Bytes a queued key change takes in a state.
constexpr size_t LIBRETRO_KEY_CHANGE_BYTES = 5;

// Keep the tape as it is now as the content's (after the content is
// loaded), nothing recorded yet.
void libretro_tape_take_pristine();
// Bring the recorded span up to the head's place (after the machine ran).
void libretro_tape_track();
// Fix the size from the machine as it is now (its type and content
// loaded). Until it is called the size is 0.
void libretro_state_fix_size();
size_t libretro_state_size();
// The machine into `data` (`size` at least the fixed size); false when it
// is smaller or the state does not fit.
bool libretro_state_save(uint8_t *data, size_t size);
// The machine from a frame; false with the reason, the machine unchanged,
// for a frame that is damaged, truncated or of another machine.
bool libretro_state_load(const uint8_t *data, size_t size, std::string *why);
