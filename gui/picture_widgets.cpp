// The memory map and tape monitor picture widgets: each draws its grey
// picture straight from its bytes, the memory map from the live bank, the
// tape monitor from monitor_pic.
#include "gui/picture_widgets.h"

#include <FL/fl_draw.H>

#include "memory/banks.h"
#include "settings/views.h"
#include "tape/tape_monitor.h"

namespace {
const Fl_Color dark_area = fl_rgb_color(0x20, 0x20, 0x20);
}

TiffWidget::TiffWidget(int x, int y, int imageW, int imageH)
    : Fl_Widget(x, y, imageW, imageH, nullptr), pic_w(imageW), pic_h(imageH) {}

void TiffWidget::draw() {
    // A bank number from outside 0 to 4 (a settings file can hold one)
    // shows no bank: the area stays dark.
    imag = bank_ptr(memmap_bankno);
    if (!imag || pic_w * pic_h > 65536) {
        fl_rectf(x(), y(), w(), h(), dark_area);
        return;
    }
    fl_draw_image_mono(imag, x(), y(), pic_w, pic_h);
}

MonitorWidget::MonitorWidget(int x, int y, int imageW, int imageH)
    : Fl_Widget(x, y, imageW, imageH, nullptr), pic_w(imageW), pic_h(imageH) {}

void MonitorWidget::draw() {
    imag = monitor_pic;
    if (pic_w > MONITOR_WIDTH || pic_h > MONITOR_HEIGHT) {
        fl_rectf(x(), y(), w(), h(), dark_area);
        return;
    }
    fl_draw_image_mono(imag, x(), y(), pic_w, pic_h, 1, MONITOR_WIDTH);
}
