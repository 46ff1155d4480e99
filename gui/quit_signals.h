// SIGTERM, SIGINT and SIGHUP end the desktop program in order, whatever it
// is doing: the handler only notes the request (and wakes the panel's
// event wait); the frame loop, an alert or a file dialog sees it within a
// tenth of a second, closes what is open and lets the program end as the
// panel's Exit ends it (status 0).
#pragma once

// Install the handlers (once).
void install_quit_signals();

// A quit signal has come.
bool quit_requested();

// For the tests: forget a request that came.
void clear_quit_request();
