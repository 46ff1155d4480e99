// The memory map and tape monitor picture widgets. Until their pictures
// exist both draw their area dark grey, so the windows open at their size.
#include "gui/picture_widgets.h"

#include <FL/fl_draw.H>

namespace {
const Fl_Color dark_area = fl_rgb_color(0x20, 0x20, 0x20);
}

TiffWidget::TiffWidget(int x, int y, int imageW, int imageH)
    : Fl_Widget(x, y, imageW, imageH, nullptr), pic_w(imageW), pic_h(imageH) {}

void TiffWidget::draw() { fl_rectf(x(), y(), w(), h(), dark_area); }

MonitorWidget::MonitorWidget(int x, int y, int imageW, int imageH)
    : Fl_Widget(x, y, imageW, imageH, nullptr), pic_w(imageW), pic_h(imageH) {}

void MonitorWidget::draw() { fl_rectf(x(), y(), w(), h(), dark_area); }
