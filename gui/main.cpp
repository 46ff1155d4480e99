// RUDURAR, the Camputers Lynx on the desktop: the Lynx screen in its own
// window, the host keyboard as the Lynx keyboard, the speaker through the
// sound card, at the speed chosen.
#include "gui/desktop.h"

int main(int, char **) {
    desktop_start();
    desktop_run();
    desktop_shutdown();
    return 0;
}
