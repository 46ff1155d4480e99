// A tooltip for every control of the panel's windows that has none where
// it is built: what it does in a line, with its key where it has one.
// Left out: texts that only show (outputs, labels) and the Lynx window,
// which has no controls.
#pragma once

// Give them, once the windows are built (init_gui). A control that has a
// tooltip already keeps it.
void give_tooltips();
