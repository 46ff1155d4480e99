// What the emulation core asks of the program it runs in.
//
// The core never talks to a window system, a toolkit or an audio device
// itself. Wherever the machine has to reach the host (an alert, the panel,
// the host keyboard, the picture on screen, ending the process) it calls one
// of these functions. The desktop program, the headless runner and the tests
// each provide all of them.
#pragma once

#include <cstdint>

// A failure the user must see: shown verbatim (a modal alert on the desktop,
// standard error in the headless runner). Returns when it has been shown.
void gui_error(const char *text);

// Something the user must see, shown as gui_error shows a failure, that is
// no failure of what the program was asked to do: the working folder
// cannot keep the program's own files (it is read-only, or full), while
// the machine runs on. The runner says it on standard error and does not
// count it against its exit status.
void host_notice(const char *text);

// Something the user should know that needs no answer (a LOAD waiting for
// a record that is not there): the desktop's message line, standard error
// in the runner.
void host_message(const char *text);

// Take at most one pending host event off the queue and act on it: a
// resized display window, a host key pressed or released (key_event,
// keyboard/key_queue.h; the host's auto-repeat is not passed on), text typed
// (text_event), a game controller's button or stick (pad_input_changed,
// keyboard/pad_map.h), the program's own keys (the desktop's Pause and F1);
// everything else is dropped. Called once per scanline pass.
void host_poll_event();

// Let the host collect its pending input events from the window system,
// for host_poll_event to hand on. Called once per frame, at the keyboard scan.
void host_collect_input();

// Give the display window a surface of w x h host pixels; flags are
// VIDEO_RESIZABLE, VIDEO_FULLSCREEN and VIDEO_MIN_PICTURE (video/display.h).
// Returns 1, or 0 when the host cannot, leaving the window as it was.
int host_set_video_mode(int w, int h, int flags);

// Put the display window's client area (its inside, without the window
// manager's frame) at x, y on the screen.
void host_move_window(int x, int y);

// The room the display window's client area has on the screen's work area
// (the screen less its panels and the window's frame): the place of its
// top-left corner and the largest size. Returns 1, or 0 when the host
// cannot tell (nothing is then fitted to it).
int host_work_area(int *x, int *y, int *w, int *h);

// Where the display window's client area must not go when the program sizes
// or places it (the control panel with both windows' frames), in the same
// terms as host_work_area. Returns 1, or 0 when nothing is to be kept clear.
int host_keep_clear(int *x, int *y, int *w, int *h);

// Frame end, between the keyboard scan and the frame interrupt: refresh the
// open debugging views and let the panel run its pending callbacks (not in
// full-screen mode).
void host_frame_views();

// The renderer has finished rows first..first+count-1 of the unscaled
// 512 x 512 picture (video/crtc.h); show them.
void host_update_rows(int first, int count);

// The scaled 512 x 256 frame image is complete; scale it to the window.
void host_present_frame();

// Something the panel shows has changed; the host reads the new state from
// the machine (the variable named) and shows it. The runner and the tests
// need not do anything.
enum host_change {
    CHANGED_MACHINE_TYPE, // mc_type
    CHANGED_SPEED,        // emu_speed
    CHANGED_DISPLAY,      // emu_display (the display mode)
    CHANGED_SOUND,        // SoundEnable
    CHANGED_KEY_MODE,     // key_mode
    CHANGED_STATUS_VIEW,  // show_status: the status window shown or hidden
    CHANGED_MEMMAP_VIEW,  // show_memmap: the memory map window
    CHANGED_SYSVARS_VIEW, // show_sysvars: the system variables window
    CHANGED_MEMMAP_BANK,  // memmap_bankno: the memory map's title "Bank <n>"
    CHANGED_MEMSCAN_BANK, // memscan_bno: the memory scanner's bank number
    CHANGED_TAPE,         // the tape moved or changed state: its transport texts
    CHANGED_TAPE_INFO,    // the TAP tape: its records, the next, a LOAD's wait (tap_tape_info)
    CHANGED_DISK,         // a disk controller register or drive setting
    CHANGED_FAST_TAPE,    // fast_tape: the More window's "Fast tape"
    CHANGED_VOLUME,       // sound_volume: the volume slider beside Sound
    CHANGED_PAD_MAP       // pad_map: the gamepad's keys (keyboard/pad_map.h)
};
void host_changed(host_change what);

// A setting of the settings file changed (after its host_changed). The
// desktop program keeps VELTCONF.CFG (settings/config.h) up to date here;
// the machine itself never writes it.
void host_setting_changed();

// The machine of ROM set `set` cannot start because ROM files of the set
// are missing; `text` says which, where they were looked for and what to
// do. The desktop shows it in a window of its own that helps to mend it,
// the runner and the tests report it like a failure (gui_error).
void host_roms_missing(int set, const char *text);

// End the process with this exit status (a machine that cannot start,
// the F12 key). Does not return.
[[noreturn]] void host_exit(int status);
