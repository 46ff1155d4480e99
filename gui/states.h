// The desktop's save states and rewind: quick save (F2) and quick load (F3)
// to one slot, the file QUICK.state in the working folder; Save state... and
// Load state... with the file chooser (the More window); and the rewind key
// (F4): while it is held the machine winds back through the rewind history
// (state/rewind.h), a tenth of a second of machine time a frame, the
// picture shown as it goes; let go, it runs on from there and the message
// line says how far back it went.
// Left out: more than one quick slot, and winding forward again.
#pragma once

#include <string>

// The quick save slot, in the working folder.
constexpr const char *QUICK_STATE_FILE = "QUICK.state";
// The keys' names for texts and tooltips.
constexpr const char *QUICK_SAVE_KEY = "F2";
constexpr const char *QUICK_LOAD_KEY = "F3";
constexpr const char *REWIND_KEY = "F4";

// The whole machine into QUICK.state, and back from it; the message line
// says what was done (a failure has its alert).
void quick_save();
void quick_load();

// The chooser, then the state saved to or loaded from the file chosen.
void save_state_dialog();
void load_state_dialog();

// A state has been put into the machine (any way): the rewind history
// starts afresh and the panel shows the speed, the tape and the disks as
// they now are.
void state_loaded();

// The rewind key pressed (in the Lynx window, or in the panel: then its
// release is read from the keyboard's state) and released.
void rewind_key_down(bool in_panel);
void rewind_key_up();
// Whether the rewind key is held: the loop then calls rewinding_frame
// instead of running the machine.
bool rewind_key_held();
// A frame of the loop while the key is held: the windows' events seen to
// (the key's release among them), then one snapshot further back, the
// picture shown; it takes 20 ms of host time, as a frame at 100 % does.
void rewinding_frame();
