// The two picture widgets of the panel: TiffWidget fills the memory map
// window with a whole memory bank, MonitorWidget fills the tape monitor
// window with the trace of the tape signal (tape/tape_monitor.h). Each
// picture is w x h grey bytes (0 black, 255 white), one per pixel. Neither
// widget handles events.
#pragma once

#include <FL/Fl_Widget.H>

// The memory map picture: the bank chosen by memmap_bankno, 128 x 512 grey
// pixels, the byte at address a at column a mod 128 of row a div 128, drawn
// straight from the bank at every redraw (no copy).
class TiffWidget : public Fl_Widget {
public:
    TiffWidget(int x, int y, int imageW, int imageH);
    void draw() override;

    int pic_w, pic_h;              // picture size in pixels
    const unsigned char *imag = nullptr; // the pixels drawn last
};

// The tape monitor picture: monitor_pic, 256 x 128 grey pixels, as it was
// last built (update_tape_monitor rebuilds it and redraws the window).
class MonitorWidget : public Fl_Widget {
public:
    MonitorWidget(int x, int y, int imageW, int imageH);
    void draw() override;

    int pic_w, pic_h;
    const unsigned char *imag = nullptr;
};
