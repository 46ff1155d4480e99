// Windows of the X display as a person sees them: a window's title, and
// the shown window of a title, for the desktop tests and the benchmarks that
// run the program in a real window.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>

// The title of a window: its _NET_WM_NAME (UTF-8, as SDL and FLTK set it),
// else its WM_NAME.
inline std::string window_title(Display *dpy, Window win) {
    std::string title;
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char *data = nullptr;
    const Atom net_wm_name = XInternAtom(dpy, "_NET_WM_NAME", False);
    if (XGetWindowProperty(dpy, win, net_wm_name, 0, 1024, False, AnyPropertyType, &type, &format,
                           &items, &after, &data) == Success &&
        data) {
        title.assign(reinterpret_cast<char *>(data), items);
        XFree(data);
        return title;
    }
    char *name = nullptr;
    if (XFetchName(dpy, win, &name) && name) {
        title = name;
        XFree(name);
    }
    return title;
}

// A shown window of exactly that title on the display now (0: none): a
// top-level window, or the client window inside a window manager's frame.
inline Window shown_window_below(Display *dpy, Window parent, const char *title, int depth) {
    Window root, up, *children = nullptr, found = 0;
    unsigned count = 0;
    if (!XQueryTree(dpy, parent, &root, &up, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attr;
        if (!XGetWindowAttributes(dpy, children[i], &attr) || attr.map_state != IsViewable)
            continue;
        if (window_title(dpy, children[i]) == title)
            found = children[i];
        else if (depth > 0)
            found = shown_window_below(dpy, children[i], title, depth - 1);
    }
    if (children) XFree(children);
    return found;
}
