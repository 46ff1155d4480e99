// Pictures of the Lynx screen as 8-bit palette PNG files in the eight Lynx
// colours, and grey pictures as 8-bit greyscale PNG files. The picture is written through core/safe_file, so a failed write
// never leaves a partial or damaged file behind.
#include "video/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/host.h"
#include "core/safe_file.h"
#include "video/renderer.h"

namespace {

void report(const char *path, const char *reason) {
    std::string text = ":( Couldn't write the PNG file ";
    text += path;
    text += ": ";
    text += reason;
    gui_error(text.c_str());
}

// libpng reports errors here; the message is kept for the alert and control
// goes back to the setjmp in encode().
struct png_failure {
    char message[256];
};

void on_png_error(png_structp png, png_const_charp msg) {
    auto *failure = static_cast<png_failure *>(png_get_error_ptr(png));
    std::snprintf(failure->message, sizeof failure->message, "%s", msg);
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// Encode the picture into the open file: palette indices in the Lynx
// colours, or (grey) grey levels. Returns 1, or 0 with the reason in
// failure->message.
int encode(FILE *file, const uint8_t *pixels, int width, int height, bool grey,
           png_failure *failure) {
    // Made before the jump point: a libpng error comes back to the setjmp
    // below through longjmp, which runs no destructors on the way.
    std::vector<png_byte> row(static_cast<size_t>(width));
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, failure, on_png_error, on_png_warning);
    if (!png) {
        std::snprintf(failure->message, sizeof failure->message, "out of memory");
        return 0;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(failure->message, sizeof failure->message, "out of memory");
        return 0;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!grey) {
        png_color palette[8];
        for (int i = 0; i < 8; ++i) {
            palette[i].red = LynxPalette[i].r;
            palette[i].green = LynxPalette[i].g;
            palette[i].blue = LynxPalette[i].b;
        }
        png_set_PLTE(png, info, palette, 8);
    }
    png_write_info(png, info);

    // A colour index has three bits; anything above them is not a colour.
    const uint8_t mask = grey ? 0xFF : 7;
    for (int y = 0; y < height; ++y) {
        const uint8_t *src = pixels + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) row[x] = src[x] & mask;
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return 1;
}

// The whole write, for either kind of picture.
int write_any_png(const char *path, const uint8_t *pixels, int width, int height, bool grey) {
    if (!path || !*path) {
        report("", "no file name");
        return 0;
    }
    if (!pixels || width <= 0 || height <= 0) {
        report(path, "empty picture");
        return 0;
    }

    png_failure failure{};
    std::string reason;
    const auto result = safe_write_file(
        path,
        [&](FILE *file, std::string *why) {
            if (encode(file, pixels, width, height, grey, &failure)) return true;
            *why = failure.message;
            return false;
        },
        &reason);
    if (result != SAFE_WRITTEN) {
        report(path, reason.c_str());
        return 0;
    }
    return 1;
}

} // namespace

int write_png(const char *path, const uint8_t *pixels, int width, int height) {
    return write_any_png(path, pixels, width, height, false);
}

int write_grey_png(const char *path, const uint8_t *pixels, int width, int height) {
    return write_any_png(path, pixels, width, height, true);
}
