// Reading back the PNG files that the emulator writes, as they are stored
// (no transformations), for tests to check them byte for byte.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

struct png_picture {
    int width = 0, height = 0, bit_depth = 0, colour_type = 0;
    std::vector<png_color> palette;
    std::vector<uint8_t> pixels;
};

inline void on_read_error(png_structp png, png_const_charp msg) {
    ADD_FAILURE() << "libpng: " << msg;
    png_longjmp(png, 1);
}

// Read a PNG back as it is stored: no transformations.
inline bool read_png(const std::string &path, png_picture &pic) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_read_error, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    pic.width = static_cast<int>(png_get_image_width(png, info));
    pic.height = static_cast<int>(png_get_image_height(png, info));
    pic.bit_depth = png_get_bit_depth(png, info);
    pic.colour_type = png_get_color_type(png, info);
    png_colorp plte = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &plte, &count)) pic.palette.assign(plte, plte + count);
    const size_t stride = png_get_rowbytes(png, info);
    pic.pixels.resize(stride * pic.height);
    std::vector<png_bytep> rows(pic.height);
    for (int y = 0; y < pic.height; ++y) rows[y] = pic.pixels.data() + y * stride;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return true;
}
