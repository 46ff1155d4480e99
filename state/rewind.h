// The rewind history: where the machine stood over the last 30 seconds of
// its own time, so that the user can wind it back. Every
// REWIND_FRAMES_PER_SNAPSHOT frames the machine ran, its compact state
// (encode_state without the media: no tape samples, no disk images) is
// kept; when the machine runs so fast that a snapshot that often would take
// more than REWIND_HOST_SHARE of the host's time, the snapshots space out
// (a snapshot takes a few milliseconds: at 100 % one comes every five or
// six frames, unpaced only every few thousand, and the history then holds
// the newest alone). The newest is kept whole, each older one as the bytes
// that differ from its newer neighbour, run-length coded, so that a machine
// that changes little costs little. The oldest go first once the history
// holds 30 seconds of machine time or REWIND_MEMORY_LIMIT bytes.
// The desktop calls rewind_frame_ended after every frame the machine ran
// and rewind_step_back while the rewind key is held; the machine itself
// never calls any of this.
// Left out: the tape's samples and the disks' images (winding back leaves
// them as they are, the machine's place on them going back), and the
// sound of the frames wound back.
#pragma once

#include <cstddef>
#include <cstdint>

// A snapshot every this many frames of machine time (a tenth of a second
// at the Lynx's 50 frames a second), or more.
constexpr int REWIND_FRAMES_PER_SNAPSHOT = 5;
// The most of the host's time (by the clock, from one snapshot to the
// next) that taking the snapshots may have.
constexpr double REWIND_HOST_SHARE = 0.015;
// At most this many frames of machine time are kept: 30 seconds.
constexpr long REWIND_FRAMES_KEPT = 30L * 50;
// The history never holds more than this many bytes (the worst case: a
// 128K machine whose whole memory changes between every two snapshots).
constexpr size_t REWIND_MEMORY_LIMIT = size_t(64) << 20;

// A frame of the machine has ended: every REWIND_FRAMES_PER_SNAPSHOT of
// them, the machine's state joins the history (the oldest leaving beyond
// 30 seconds or the memory limit). A machine started afresh since the last
// call (a reset, another machine type: machine_inits changed) clears the
// history first.
void rewind_frame_ended();

// Put the machine at the next older snapshot of the history (the newest
// one taken before where it stands now), which then becomes the newest:
// going on from there, the history grows again from that point. False,
// nothing changed, when the history holds none older.
bool rewind_step_back();

// Whether the snapshots space out by the host's time as above (on at the
// start); off, one comes every REWIND_FRAMES_PER_SNAPSHOT frames whatever
// it costs (for tests that count them).
void rewind_space_by_host_time(bool on);

// Forget the whole history (after a state is loaded, say): the next
// snapshot starts it afresh.
void rewind_clear();

// The snapshots kept, and the machine time they reach back, in frames (from
// the oldest snapshot to where the machine stands now).
int rewind_snapshots();
long rewind_frames_held();
// The frames the machine ran since the newest snapshot.
long rewind_frames_since_snapshot();

// The bytes the history holds now (the snapshots and their bookkeeping).
size_t rewind_memory();
