// The Lynx screen in an SDL2 window. The renderer writes palette indices
// into frame_pixels; here they become colours of the Lynx palette in a
// streaming texture, which SDL's renderer copies to the window where
// picture_place (video/display.h) puts it: unscaled (each Lynx line already
// two rows) or scaled from the 512 x 256 frame image in the machine's
// proportions, black bars around it. Scaling is nearest neighbour, so every
// host pixel is exactly one of the eight Lynx colours. The picture is put
// back whenever the window system exposes the window, whether or not a new
// frame has come. Also the window's size, place, full screen and the
// screen's work area for the core.
//
// A frame whose rows all show what the window shows already is not put on
// the screen again: at the BASIC prompt only the cursor's flashes change
// the picture, and each picture handed to SDL's renderer costs far more
// than the machine's frame (a software OpenGL, as on a machine without a
// graphics card, draws the whole window each time). Whatever the window
// system asks to be drawn again (exposed, resized, shown) is drawn at the
// next frame end all the same.
#include "video/sdl_display.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "core/host.h"
#include "video/display.h"
#include "video/renderer.h"

SDL_Window *display_window = nullptr;
unsigned long display_presents = 0;

namespace {

SDL_Renderer *sdl_renderer = nullptr;
SDL_Texture *frame_texture = nullptr; // 512 x 512, the Lynx palette as ARGB
uint32_t argb_palette[8];

// Rows of frame_pixels that may have changed since the texture was last
// filled (the renderer names every row it finishes, drawn again or not).
int dirty_first = FRAME_HEIGHT, dirty_end = 0;
bool frame_ready = false;
// The palette indices the texture holds, row by row, to tell the rows
// that really changed from those that only were finished again.
uint8_t shown_pixels[FRAME_WIDTH * FRAME_HEIGHT];
// The window must be drawn whole at the next frame end, changed or not: a
// new mode or layout, or the window system lost what it showed.
bool redraw_due = true;
// Until the texture has been filled once (or after a fill that failed).
bool texture_unknown = true;
std::chrono::steady_clock::time_point last_present;
// Whether the window manager's frame has been waited for (host_move_window).
bool frame_awaited = false;
// Back from full screen, the place asked for next (host_move_window) is
// seen to again at the frame ends until wanted_until: the window manager
// frames the window afresh and may put it off by its frame while SDL does
// not yet know the frame's size.
bool back_from_full = false;
int wanted_x = 0, wanted_y = 0;
std::chrono::steady_clock::time_point wanted_until;
constexpr auto PLACE_RECHECK = std::chrono::milliseconds(1000);

void recheck_place() {
    if (!display_window || std::chrono::steady_clock::now() >= wanted_until) return;
    if (SDL_GetWindowFlags(display_window) & SDL_WINDOW_FULLSCREEN) return;
    int x, y;
    SDL_GetWindowPosition(display_window, &x, &y);
    if (x != wanted_x || y != wanted_y) SDL_SetWindowPosition(display_window, wanted_x, wanted_y);
}

void mark_rows(int first, int count) {
    if (count <= 0) return;
    if (first < dirty_first) dirty_first = first;
    if (first + count > dirty_end) dirty_end = first + count;
    if (dirty_end > FRAME_HEIGHT) dirty_end = FRAME_HEIGHT;
}

// The rows marked dirty narrowed to those whose pixels differ from what the
// texture holds; false when none does.
bool rows_changed() {
    if (texture_unknown) {
        dirty_first = 0;
        dirty_end = FRAME_HEIGHT;
        return true;
    }
    while (dirty_first < dirty_end &&
           std::memcmp(renderer.frame_pixels + dirty_first * FRAME_WIDTH,
                       shown_pixels + dirty_first * FRAME_WIDTH, FRAME_WIDTH) == 0)
        ++dirty_first;
    while (dirty_end > dirty_first &&
           std::memcmp(renderer.frame_pixels + (dirty_end - 1) * FRAME_WIDTH,
                       shown_pixels + (dirty_end - 1) * FRAME_WIDTH, FRAME_WIDTH) == 0)
        --dirty_end;
    if (dirty_first < dirty_end) return true;
    dirty_first = FRAME_HEIGHT;
    dirty_end = 0;
    return false;
}

// Palette indices of the changed rows into the texture; false when no row
// changed.
bool upload_rows() {
    if (!rows_changed()) return false;
    void *pixels;
    int pitch;
    SDL_Rect rect = {0, dirty_first, FRAME_WIDTH, dirty_end - dirty_first};
    if (SDL_LockTexture(frame_texture, &rect, &pixels, &pitch) == 0) {
        for (int y = dirty_first; y < dirty_end; ++y) {
            const uint8_t *src = renderer.frame_pixels + y * FRAME_WIDTH;
            uint32_t *dst = reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(pixels) +
                                                         (y - dirty_first) * pitch);
            for (int x = 0; x < FRAME_WIDTH; ++x) dst[x] = argb_palette[src[x] & 7];
        }
        SDL_UnlockTexture(frame_texture);
        std::memcpy(shown_pixels + dirty_first * FRAME_WIDTH,
                    renderer.frame_pixels + dirty_first * FRAME_WIDTH,
                    size_t(dirty_end - dirty_first) * FRAME_WIDTH);
        texture_unknown = false;
    } else {
        // Not filled: what the texture holds is unknown; all of it next time.
        texture_unknown = true;
    }
    dirty_first = FRAME_HEIGHT;
    dirty_end = 0;
    return true;
}

void present() {
    if (!sdl_renderer) return;
    frame_ready = false;
    if (!upload_rows() && !redraw_due) return;
    redraw_due = false;
    SDL_SetRenderDrawColor(sdl_renderer, 0, 0, 0, 255);
    SDL_RenderClear(sdl_renderer);
    SDL_Rect src = {0, 0, FRAME_WIDTH, StretchEnable ? FRAME_HEIGHT / 2 : FRAME_HEIGHT};
    // Full screen scales the unscaled layout too.
    int out_w, out_h;
    if (SDL_GetRendererOutputSize(sdl_renderer, &out_w, &out_h) != 0) {
        out_w = PICTURE_W;
        out_h = PICTURE_H;
    }
    const display_rect place =
        picture_place(out_w, out_h, StretchEnable || emu_display == DISPLAY_FULLSCREEN);
    const SDL_Rect dst = {place.x, place.y, place.w, place.h};
    SDL_RenderCopy(sdl_renderer, frame_texture, &src, &dst);
    SDL_RenderPresent(sdl_renderer);
    ++display_presents;
    last_present = std::chrono::steady_clock::now();
}

// Whether the window system has asked for the window's picture again: a
// window that covered it has gone (the machine may stand still, with no new
// frame to show), or it has been shown, restored or resized.
std::atomic<bool> exposed{false};

// Seen as the events arrive (SDL_PumpEvents), whoever pumps them: the frame
// loop, or a dialog's wait while the loop stands (SDL may call a watch from
// whichever thread adds an event: hence the atomic flag).
int watch_exposure(void *, SDL_Event *event) {
    if (event->type == SDL_WINDOWEVENT && display_window &&
        event->window.windowID == SDL_GetWindowID(display_window)) {
        switch (event->window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED: exposed = true; break;
        default: break;
        }
    }
    return 1;
}

bool create_window(int width, int height) {
    display_window = SDL_CreateWindow("SDL+Win32", get_display_x(), get_display_y(), width,
                                      height, SDL_WINDOW_RESIZABLE);
    return display_window != nullptr;
}

} // namespace

int init_display_window(int width, int height) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0 || !create_window(width, height)) {
        std::fprintf(stderr, "Error: could not create window (%s)\n", SDL_GetError());
        return 0;
    }
    return 1;
}

void initialise_display() {
    if (SDL_InitSubSystem(SDL_INIT_TIMER | SDL_INIT_VIDEO) != 0 ||
        (!display_window && !create_window(512, 512))) {
        gui_error("Couldnt get Video MODE");
        host_exit(1);
    }
    // Every mode keeps the picture sharp: one Lynx colour per host pixel.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    sdl_renderer = SDL_CreateRenderer(display_window, -1, 0);
    if (!sdl_renderer) sdl_renderer = SDL_CreateRenderer(display_window, -1, SDL_RENDERER_SOFTWARE);
    if (!sdl_renderer) {
        gui_error("Couldnt get Video MODE");
        host_exit(1);
    }
    for (int i = 0; i < 8; ++i)
        argb_palette[i] = 0xFF000000u | uint32_t(LynxPalette[i].r) << 16 |
                          uint32_t(LynxPalette[i].g) << 8 | LynxPalette[i].b;
    set_screenres();
    frame_texture = SDL_CreateTexture(sdl_renderer, SDL_PIXELFORMAT_ARGB8888,
                                      SDL_TEXTUREACCESS_STREAMING, FRAME_WIDTH, FRAME_HEIGHT);
    if (!frame_texture) {
        char msg[300];
        std::snprintf(msg, sizeof msg, "CreateRGBSurface failed: %s", SDL_GetError());
        gui_error(msg);
        host_exit(1);
    }
    // A new texture holds nothing yet.
    texture_unknown = true;
    redraw_due = true;
    mark_rows(0, FRAME_HEIGHT);
    SDL_AddEventWatch(watch_exposure, nullptr);
    // Host text input on: in the keys-by-character mode the core types the
    // characters (the keys-by-position mode ignores them).
    SDL_StartTextInput();
}

int host_set_video_mode(int w, int h, int flags) {
    if (!display_window) return 0;
    // Only what differs from the window as it is changes, so that a request
    // made again costs next to nothing.
    const Uint32 now = SDL_GetWindowFlags(display_window);
    if (flags & VIDEO_FULLSCREEN) {
        // The desktop's own resolution; present() scales the picture to it.
        if ((now & SDL_WINDOW_FULLSCREEN_DESKTOP) != SDL_WINDOW_FULLSCREEN_DESKTOP &&
            SDL_SetWindowFullscreen(display_window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
            return 0;
    } else {
        if (now & SDL_WINDOW_FULLSCREEN) {
            if (SDL_SetWindowFullscreen(display_window, 0) != 0) return 0;
            back_from_full = true;
        }
        const bool resizable = flags & VIDEO_RESIZABLE;
        if (bool(now & SDL_WINDOW_RESIZABLE) != resizable)
            SDL_SetWindowResizable(display_window, resizable ? SDL_TRUE : SDL_FALSE);
        // The smallest size first, so that the new size is not held to the
        // old one.
        if (flags & VIDEO_MIN_PICTURE)
            SDL_SetWindowMinimumSize(display_window, PICTURE_W, PICTURE_H);
        else
            SDL_SetWindowMinimumSize(display_window, WINDOW_MIN_SIDE, WINDOW_MIN_SIDE);
        int cur_w, cur_h;
        SDL_GetWindowSize(display_window, &cur_w, &cur_h);
        if (cur_w != w || cur_h != h) SDL_SetWindowSize(display_window, w, h);
    }
    // The new surface, or the new layout that comes with it, shows the
    // whole frame afresh.
    mark_rows(0, FRAME_HEIGHT);
    frame_ready = true;
    redraw_due = true;
    return 1;
}

void host_move_window(int x, int y) {
    if (!display_window) return;
    if (back_from_full) {
        back_from_full = false;
        wanted_x = x;
        wanted_y = y;
        wanted_until = std::chrono::steady_clock::now() + PLACE_RECHECK;
    }
    int cur_x, cur_y;
    SDL_GetWindowPosition(display_window, &cur_x, &cur_y);
    if (cur_x == x && cur_y == y) return;
    // A window manager frames the window a moment after it is shown, and
    // only then does SDL know by how much to move the frame for the inside
    // to land at x, y: the first move waits a little for it (in vain
    // without a window manager).
    if (!frame_awaited) {
        frame_awaited = true;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
        int top = 0, left = 0, bottom = 0, right = 0;
        do {
            SDL_PumpEvents();
            SDL_GetWindowBordersSize(display_window, &top, &left, &bottom, &right);
            if (top || left || bottom || right) break;
            SDL_Delay(10);
        } while (std::chrono::steady_clock::now() < until);
    }
    SDL_SetWindowPosition(display_window, x, y);
}

int host_work_area(int *x, int *y, int *w, int *h) {
    if (!display_window) return 0;
    const int display = SDL_GetWindowDisplayIndex(display_window);
    SDL_Rect usable;
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &usable) != 0) return 0;
    // The window manager's frame, where it has told it: the client area has
    // that much less room.
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(display_window, &top, &left, &bottom, &right) != 0)
        top = left = bottom = right = 0;
    *x = usable.x + left;
    *y = usable.y + top;
    *w = usable.w - left - right;
    *h = usable.h - top - bottom;
    return 1;
}

void host_update_rows(int first, int count) {
    mark_rows(first, count);
    frame_ready = true;
}

void host_present_frame() {
    mark_rows(0, FRAME_HEIGHT / 2);
    frame_ready = true;
}

void display_show_frame() {
    recheck_place();
    if (display_repaint_exposed()) return;
    if (!frame_ready && !redraw_due) return;
    // The screen cannot show more than about a hundred pictures a second;
    // at high speeds only every few frames is shown.
    if (std::chrono::steady_clock::now() - last_present < std::chrono::milliseconds(10)) return;
    present();
}

void display_present_now() {
    redraw_due = true;
    present();
}

bool display_repaint_exposed() {
    if (!exposed.exchange(false)) return false;
    // The whole picture as it stands, frame or no frame.
    redraw_due = true;
    present();
    return true;
}

void close_display() {
    SDL_DelEventWatch(watch_exposure, nullptr);
    exposed = false;
    if (frame_texture) SDL_DestroyTexture(frame_texture);
    if (sdl_renderer) SDL_DestroyRenderer(sdl_renderer);
    if (display_window) SDL_DestroyWindow(display_window);
    frame_texture = nullptr;
    sdl_renderer = nullptr;
    display_window = nullptr;
    frame_awaited = false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
