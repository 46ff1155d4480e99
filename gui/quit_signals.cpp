// The quit signals of the desktop program: a flag set by the handler, and
// a pipe whose read end the panel's toolkit watches, so that an Fl::wait
// (a modal alert, a file dialog, the frame end's panel pump) returns at once.
#include "gui/quit_signals.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <initializer_list>

namespace {

volatile std::sig_atomic_t quit_signal = 0;
int wake_pipe[2] = {-1, -1};

void on_quit_signal(int) {
    quit_signal = 1;
    if (wake_pipe[1] >= 0) {
        const char byte = 'q';
        // Async-signal-safe; a full pipe has woken the wait already.
        [[maybe_unused]] const ssize_t n = write(wake_pipe[1], &byte, 1);
    }
}

// Woken by a quit signal: a modal window of the toolkit's own (the file
// chooser's questions, say) waits in a loop that knows nothing of the
// signal; closing it ends that loop, as a Cancel would.
void drain_wake_pipe(int fd, void *) {
    char bytes[64];
    while (read(fd, bytes, sizeof bytes) > 0) {
    }
    if (!quit_signal) return;
    while (Fl_Window *modal = Fl::modal()) modal->hide();
}

} // namespace

void install_quit_signals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    if (pipe(wake_pipe) == 0) {
        for (int fd : wake_pipe) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        Fl::add_fd(wake_pipe[0], FL_READ, drain_wake_pipe);
    }
    struct sigaction sa = {};
    sa.sa_handler = on_quit_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

bool quit_requested() { return quit_signal != 0; }

void clear_quit_request() { quit_signal = 0; }
