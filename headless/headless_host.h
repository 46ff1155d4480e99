// What the runner's host (headless_host.cpp) keeps of a run beyond what
// core/host.h asks of every host.
#pragma once

// The failures reported through gui_error so far: whatever reported them
// (an action, or the machine while the actions ran, such as a SAVE typed on
// the Lynx that could not be written), the run has not done all it was
// asked to.
int failures_reported();
