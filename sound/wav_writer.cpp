// WAV files of 16-bit mono samples.
#include "sound/wav_writer.h"

#include <cerrno>
#include <cstring>

namespace {

void put32(unsigned char *p, uint32_t v) {
    // The low byte goes first whatever the host's byte order, as WAV wants it: 44100 (0xAC44)
    // becomes 44 AC 00 00.
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void put16(unsigned char *p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void header(unsigned char *h, uint32_t rate, uint64_t samples) {
    const uint64_t bytes = samples * 2;
    // Held at 0xFFFFFFFF - 36, so that the RIFF size below, 36 + data, cannot wrap round its 32
    // bits on a very long recording.
    const uint32_t data = bytes > 0xFFFFFFFFu - 36 ? 0xFFFFFFFFu - 36 : uint32_t(bytes);
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 bytes of header, then the data.
    // 1000 samples give 2000 and 2036.
    put32(h + 4, 36 + data);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1); // PCM
    put16(h + 22, 1); // one channel
    put32(h + 24, rate);
    put32(h + 28, rate * 2);
    put16(h + 32, 2);
    put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, data);
}

// Reads errno, so it has to run before another library call, such as the fclose in wav_open, can
// change it.
std::string reason(const char *what) { return std::string(what) + ": " + std::strerror(errno); }

} // namespace

bool wav_open(wav_writer *w, const std::string &path, uint32_t rate, std::string *why) {
    *w = wav_writer{};
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        if (why) *why = reason(("cannot create " + path).c_str());
        return false;
    }
    unsigned char h[44];
    // A header for no samples holds the first 44 bytes, so that the samples start right behind it
    // and wav_close can write over it.
    header(h, rate, 0);
    if (std::fwrite(h, 1, sizeof h, f) != sizeof h) {
        if (why) *why = reason(("cannot write " + path).c_str());
        std::fclose(f);
        return false;
    }
    w->file = f;
    w->rate = rate;
    return true;
}

bool wav_write(wav_writer *w, const int16_t *samples, size_t n, std::string *why) {
    if (!w->file) return false;
    unsigned char bytes[8192];
    while (n > 0) {
        const size_t k = n < sizeof bytes / 2 ? n : sizeof bytes / 2;
        for (size_t i = 0; i < k; ++i) put16(bytes + 2 * i, uint16_t(samples[i]));
        if (std::fwrite(bytes, 2, k, w->file) != k) {
            if (why) *why = reason("the sound recording cannot be written");
            return false;
        }
        // Counted once the whole piece (at most 4096 samples) is written, since wav_close derives
        // the sizes from this.
        w->samples += k;
        samples += k;
        n -= k;
    }
    return true;
}

bool wav_close(wav_writer *w, std::string *why) {
    if (!w->file) return false;
    unsigned char h[44];
    header(h, w->rate, w->samples);
    bool ok = std::fflush(w->file) == 0 && std::fseek(w->file, 0, SEEK_SET) == 0 &&
              std::fwrite(h, 1, sizeof h, w->file) == sizeof h;
    if (!ok && why) *why = reason("the sound recording cannot be finished");
    // fclose writes out what is still buffered, the new header too, so a full disk may show up
    // only here. An earlier reason is kept.
    if (std::fclose(w->file) != 0 && ok) {
        ok = false;
        if (why) *why = reason("the sound recording cannot be finished");
    }
    w->file = nullptr;
    return ok;
}

