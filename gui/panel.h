// The control panel's hooks in the program's start-up, frame end and
// shutdown. The panel's windows are not built yet; these keep their places.
#pragma once

void init_gui();      // build the panel (before the ROM sets are read)
void post_init_gui(); // caption of the display window, after all start-up
void gui_loop();      // run pending panel callbacks, at each frame end
void gui_loop_more(); // let the panel come up, before the loop starts
void gui_end();       // shut the display library down
