// RAW and WAV tape files: the bare samples, or the samples behind a RIFF
// WAVE header. Files are read whole into a staging buffer and checked
// before the tape is touched; WAV files are decoded by libsndfile, so any
// ordinary PCM WAV file loads. libsndfile is shown only a WAV file's format
// and data chunks, which are found here by their sizes alone. Files are
// written through a temporary file.
// Left out: compressed and floating-point WAV data, and resampling.
#include "tape/raw_files.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/host.h"
#include "core/safe_file.h"
#include "tape/tape_signal.h"

namespace {

// A regular file opened for reading, closed when it goes.
struct input_file {
    std::string why; // when it could not be opened (before `file`, which sets it)
    FILE *file = nullptr;
    explicit input_file(const char *path) : file(open_regular_file(path, "rb", &why)) {}
    ~input_file() {
        if (file) std::fclose(file);
    }
    input_file(const input_file &) = delete;
    input_file &operator=(const input_file &) = delete;
};

void report(const std::string &text) { gui_error(text.c_str()); }

void report_unreadable(const char *path, const std::string &why) {
    report(std::string(":( Couldn't Read the Input file ") + path + ": " + why);
}

bool have_buffer() {
    if (tape_deck.raw_tape && tape_deck.raw_buflen > 0) return true;
    gui_error(":( There is no tape buffer");
    return false;
}

// The loaded samples become the tape from its start, rewound.
int take_samples(const std::vector<uint8_t> &staging) {
    std::memcpy(tape_deck.raw_tape, staging.data(), staging.size());
    tape_deck.raw_samples = uint32_t(staging.size());
    tape_deck.tape_end = tape_deck.raw_samples;
    rewind_raw();
    return int(tape_deck.raw_samples);
}

// Room for the samples a file of `file_size` bytes can hold, up to the tape.
void reserve_for(std::vector<uint8_t> &staging, uint64_t file_size) {
    staging.reserve(size_t(std::min<uint64_t>(file_size, tape_deck.raw_buflen)));
}

// ---- RAW ----------------------------------------------------------------------

// Up to raw_buflen bytes of the file into `staging`; *more is true when the
// file goes on past them. False on a read error.
bool read_raw_samples(FILE *file, std::vector<uint8_t> &staging, bool *more) {
    struct stat st {};
    if (::fstat(fileno(file), &st) == 0) reserve_for(staging, uint64_t(st.st_size));
    uint8_t chunk[65536];
    *more = false;
    for (;;) {
        const size_t room = tape_deck.raw_buflen - staging.size();
        // One byte past the tape's end tells a file that fits exactly from
        // one that does not.
        const size_t want = std::min(sizeof chunk, room + 1);
        const size_t got = std::fread(chunk, 1, want, file);
        const size_t keep = std::min(got, room);
        staging.insert(staging.end(), chunk, chunk + keep);
        if (got > keep) {
            *more = true;
            return true;
        }
        if (got < want) return !std::ferror(file);
    }
}

// ---- WAV ----------------------------------------------------------------------

// libsndfile reads a PCM sample as a full-scale 32-bit number; the tape's
// sample is its top byte, rounded, moved to unsigned.
uint8_t tape_sample(int64_t full_scale) {
    const int64_t top = (full_scale + (int64_t(1) << 23)) >> 24;
    return uint8_t(std::clamp<int64_t>(top, -128, 127) + 128);
}

// A RIFF WAVE file starts "RIFF", four bytes of length, "WAVE".
bool riff_wave_magic(FILE *file) {
    char magic[12];
    return std::fread(magic, 1, sizeof magic, file) == sizeof magic &&
           std::memcmp(magic, "RIFF", 4) == 0 && std::memcmp(magic + 8, "WAVE", 4) == 0;
}

bool pcm_subtype(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24: return true;
    default: return false;
    }
}

// A WAV file as libsndfile is given it: its own format chunk and data
// chunk behind a fresh RIFF header, nothing else. The file's other chunks
// (LIST, cue, broadcast extensions, vendor chunks) never reach the library,
// whose parsers of them can loop for ever on a damaged chunk; only the
// top-level chunk sizes are read here, and each step of that walk moves
// forward. The data chunk is cut at the end of the file.
struct wav_view {
    int fd = -1;
    std::vector<uint8_t> head; // RIFF, WAVE, the format chunk, the data chunk's header
    uint64_t data_offset = 0;  // where the samples start in the file
    uint64_t data_length = 0;
    uint64_t position = 0;     // libsndfile's read position in the view

    uint64_t length() const { return head.size() + data_length; }
};

uint32_t get_le32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The largest format chunk taken: WAVE_FORMAT_EXTENSIBLE needs 40 bytes.
constexpr uint32_t MAX_FORMAT_CHUNK = 1024;

// The chunks looked at for the format and data chunks before the file is
// given up: a WAV file has a handful, and a file of zeros after its RIFF
// header reads as one empty chunk every 8 bytes, which would otherwise be
// walked to the end of the file, however long.
constexpr int MAX_WAV_CHUNKS = 1000;

// The chunk headers are read a block at a time: runs of small chunks come
// from memory, and a large chunk's body is passed over by its size, never
// read.
class chunk_headers {
public:
    chunk_headers(int fd, uint64_t file_size) : fd_(fd), file_size_(file_size) {}
    // The 8 bytes at `pos` (which lies 8 bytes or more before the end).
    bool read(uint64_t pos, uint8_t *out) {
        if (pos < start_ || pos + 8 > start_ + length_) {
            const size_t want = size_t(std::min<uint64_t>(sizeof block_, file_size_ - pos));
            errno = 0;
            const ssize_t got = ::pread(fd_, block_, want, off_t(pos));
            if (got < 8) return false;
            start_ = pos;
            length_ = size_t(got);
        }
        std::memcpy(out, block_ + (pos - start_), 8);
        return true;
    }

private:
    int fd_;
    uint64_t file_size_;
    uint8_t block_[4096];
    uint64_t start_ = 0;
    size_t length_ = 0;
};

// Find the format and data chunks of the file behind `fd`, `file_size`
// bytes long. False with the reason in *why when either is missing.
bool view_wav(int fd, uint64_t file_size, wav_view *view, std::string *why) {
    std::vector<uint8_t> format;
    bool have_format = false, have_data = false;
    chunk_headers headers(fd, file_size);
    uint64_t pos = 12; // after RIFF, its length and WAVE
    int chunks = 0;
    while (pos + 8 <= file_size && !(have_format && have_data)) {
        if (chunks++ == MAX_WAV_CHUNKS) {
            *why = std::string(have_format ? "no data chunk" : "no format chunk") +
                   " in its first " + std::to_string(MAX_WAV_CHUNKS) +
                   " chunks - not a WAV file of samples";
            return false;
        }
        uint8_t header[8];
        if (!headers.read(pos, header)) {
            *why = errno ? std::strerror(errno) : "the file ended while it was read";
            return false;
        }
        const uint32_t size = get_le32(header + 4);
        const uint64_t body = pos + 8;
        if (!have_format && std::memcmp(header, "fmt ", 4) == 0) {
            if (size > MAX_FORMAT_CHUNK || body + size > file_size) {
                *why = "the format chunk is damaged";
                return false;
            }
            format.resize(size);
            if (size > 0 && ::pread(fd, format.data(), size, off_t(body)) != ssize_t(size)) {
                *why = std::strerror(errno);
                return false;
            }
            have_format = true;
        } else if (!have_data && std::memcmp(header, "data", 4) == 0) {
            view->data_offset = body;
            view->data_length = std::min<uint64_t>(size, file_size - body);
            have_data = true;
        }
        pos = body + size + (size & 1); // chunks are padded to an even length
    }
    if (!have_format) {
        *why = "no format chunk";
        return false;
    }
    if (!have_data) {
        *why = "no data chunk";
        return false;
    }
    // An odd format chunk is padded in the view as in a file.
    const uint32_t format_size = uint32_t(format.size());
    const uint32_t padded = format_size + (format_size & 1);
    const uint64_t riff_length = 4 + 8 + padded + 8 + view->data_length;
    if (riff_length > UINT32_MAX) view->data_length -= riff_length - UINT32_MAX;
    std::vector<uint8_t> &h = view->head;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) h.push_back(uint8_t(v >> (8 * i)));
    };
    auto put_id = [&](const char *id) { h.insert(h.end(), id, id + 4); };
    put_id("RIFF");
    put32(uint32_t(4 + 8 + padded + 8 + view->data_length));
    put_id("WAVE");
    put_id("fmt ");
    put32(format_size);
    h.insert(h.end(), format.begin(), format.end());
    if (format_size & 1) h.push_back(0);
    put_id("data");
    put32(uint32_t(view->data_length));
    view->fd = fd;
    return true;
}

sf_count_t view_length(void *user) { return sf_count_t(static_cast<wav_view *>(user)->length()); }

sf_count_t view_seek(sf_count_t offset, int whence, void *user) {
    wav_view *v = static_cast<wav_view *>(user);
    int64_t base = 0;
    if (whence == SEEK_CUR) base = int64_t(v->position);
    if (whence == SEEK_END) base = int64_t(v->length());
    const int64_t to = base + int64_t(offset);
    if (to < 0) return -1;
    v->position = uint64_t(to);
    return sf_count_t(v->position);
}

sf_count_t view_read(void *ptr, sf_count_t count, void *user) {
    wav_view *v = static_cast<wav_view *>(user);
    uint8_t *out = static_cast<uint8_t *>(ptr);
    sf_count_t done = 0;
    while (done < count && v->position < v->length()) {
        if (v->position < v->head.size()) {
            const size_t n = size_t(std::min<uint64_t>(uint64_t(count - done), v->head.size() - v->position));
            std::memcpy(out + done, v->head.data() + v->position, n);
            done += sf_count_t(n);
            v->position += n;
            continue;
        }
        const uint64_t in_data = v->position - v->head.size();
        const size_t n = size_t(std::min<uint64_t>(uint64_t(count - done), v->data_length - in_data));
        const ssize_t got = ::pread(v->fd, out + done, n, off_t(v->data_offset + in_data));
        if (got <= 0) break;
        done += got;
        v->position += uint64_t(got);
    }
    return done;
}

sf_count_t view_write(const void *, sf_count_t, void *) { return 0; }

sf_count_t view_tell(void *user) { return sf_count_t(static_cast<wav_view *>(user)->position); }

struct sound_file {
    SNDFILE *file = nullptr;
    ~sound_file() {
        if (file) sf_close(file);
    }
};

// The frames of an open WAV file, channels mixed, into `staging`: up to
// raw_buflen of them, *more true when the file goes on. False on a read
// error, with libsndfile's reason in *why.
bool read_wav_samples(SNDFILE *file, int channels, uint64_t file_size,
                      std::vector<uint8_t> &staging, bool *more, std::string *why) {
    reserve_for(staging, file_size);
    const sf_count_t chunk_frames = std::max(1, 16384 / channels);
    std::vector<int> chunk(size_t(chunk_frames) * size_t(channels));
    *more = false;
    for (;;) {
        const size_t room = tape_deck.raw_buflen - staging.size();
        const sf_count_t want = sf_count_t(std::min<uint64_t>(uint64_t(chunk_frames), room + 1));
        const sf_count_t got = sf_readf_int(file, chunk.data(), want);
        if (got <= 0) {
            if (sf_error(file) != SF_ERR_NO_ERROR) {
                *why = sf_strerror(file);
                return false;
            }
            return true;
        }
        const sf_count_t keep = std::min<sf_count_t>(got, sf_count_t(room));
        for (sf_count_t f = 0; f < keep; ++f) {
            int64_t sum = 0;
            for (int c = 0; c < channels; ++c) sum += chunk[size_t(f) * size_t(channels) + size_t(c)];
            staging.push_back(tape_sample(sum / channels));
        }
        if (got > keep) {
            *more = true;
            return true;
        }
    }
}

void put_le32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void put_le16(uint8_t *p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Report a save that failed; returns 1 for the savers' result.
int report_not_saved(safe_write_result result, const char *path, const std::string &reason) {
    if (result == SAFE_NOT_CREATED)
        report(std::string(":( Couldn't Open output file ") + path + ": " + reason);
    else
        report(std::string(":( Couldn't Write the output file ") + path + ": " + reason +
               " - any old file is kept");
    return 1;
}

} // namespace

int load_raw(const char *path) {
    if (!have_buffer()) return 0;
    input_file in(path);
    if (!in.file) {
        report_unreadable(path, in.why);
        return 0;
    }
    std::vector<uint8_t> staging;
    bool more = false;
    try {
        if (!read_raw_samples(in.file, staging, &more)) {
            report_unreadable(path, std::strerror(errno));
            return 0;
        }
    } catch (const std::bad_alloc &) {
        report_unreadable(path, "out of memory");
        return 0;
    }
    if (staging.empty()) {
        report(std::string(":( The RAW file ") + path + " is empty - the tape is left as it was");
        return 0;
    }
    const int loaded = take_samples(staging);
    // A RAW file holds no rate: it is a tape at the base rate, whatever
    // tape was in the deck before it.
    tape_deck.raw_sample_rate = TAPE_BASE_RATE;
    // Recorded in real time, or one sample per poll: the leader tells.
    tape_deck.tape_pace =
        tape_pace_of(tape_deck.raw_tape, tape_deck.raw_samples, tape_deck.raw_sample_rate);
    if (more) gui_error("RAW file too big");
    return loaded;
}

int load_wav(const char *path) {
    if (!have_buffer()) return 0;
    input_file in(path);
    if (!in.file) {
        report_unreadable(path, in.why);
        return 0;
    }
    if (!riff_wave_magic(in.file)) {
        if (std::ferror(in.file))
            report_unreadable(path, std::strerror(errno));
        else
            gui_error(":( NOT A standard RIFF WAV file");
        return 0;
    }
    struct stat st {};
    const int fd = fileno(in.file);
    if (::fstat(fd, &st) != 0) {
        report_unreadable(path, std::strerror(errno));
        return 0;
    }

    wav_view view;
    std::string why;
    if (!view_wav(fd, uint64_t(st.st_size), &view, &why)) {
        report(std::string(":( Couldn't read the WAV file ") + path + ": " + why);
        return 0;
    }
    SF_VIRTUAL_IO io{view_length, view_seek, view_read, view_write, view_tell};
    SF_INFO info{};
    sound_file sound;
    sound.file = sf_open_virtual(&io, SFM_READ, &info, &view);
    if (!sound.file) {
        report(std::string(":( Couldn't read the WAV file ") + path + ": " + sf_strerror(nullptr));
        return 0;
    }
    const int container = info.format & SF_FORMAT_TYPEMASK;
    if (container != SF_FORMAT_WAV && container != SF_FORMAT_WAVEX) {
        gui_error(":( NOT A standard RIFF WAV file");
        return 0;
    }
    if (!pcm_subtype(info.format)) {
        report(std::string(":( The WAV file ") + path +
               " does not hold 8, 16 or 24-bit PCM samples - the tape is left as it was");
        return 0;
    }
    if (info.samplerate < int(TAPE_BASE_RATE)) {
        char text[160];
        std::snprintf(text, sizeof text,
                      ":( Invalid Sample Rate %d Hz: the tape needs %u Hz or more", info.samplerate,
                      unsigned(TAPE_BASE_RATE));
        gui_error(text);
        return 0;
    }
    if (info.channels < 1) {
        report(std::string(":( Couldn't read the WAV file ") + path + ": no channels");
        return 0;
    }

    std::vector<uint8_t> staging;
    bool more = false;
    try {
        if (!read_wav_samples(sound.file, info.channels, uint64_t(st.st_size), staging, &more,
                              &why)) {
            report(std::string(":( Couldn't read the WAV file ") + path + ": " + why);
            return 0;
        }
    } catch (const std::bad_alloc &) {
        report(std::string(":( Couldn't read the WAV file ") + path + ": out of memory");
        return 0;
    }
    if (staging.empty()) {
        report(std::string(":( The WAV file ") + path +
               " holds no samples - the tape is left as it was");
        return 0;
    }
    const int loaded = take_samples(staging);
    tape_deck.raw_sample_rate = uint32_t(info.samplerate);
    // Recorded in real time, or one sample per poll: the leader tells.
    tape_deck.tape_pace =
        tape_pace_of(tape_deck.raw_tape, tape_deck.raw_samples, tape_deck.raw_sample_rate);
    if (more) gui_error("WAV file too big");
    return loaded;
}

int save_raw(const char *path) {
    if (!have_buffer()) return 1;
    if (tape_deck.raw_sample_rate != TAPE_BASE_RATE) {
        // A RAW file holds no rate and loads at the base rate: samples of
        // another rate written into one would never load at their pace.
        char text[300];
        std::snprintf(text, sizeof text,
                      ":( %s not written: a RAW file holds no sample rate and plays at %u Hz, "
                      "and this tape is at %u Hz - save it as a WAV file, which keeps its rate "
                      "(the tape is left as it was)",
                      path, unsigned(TAPE_BASE_RATE), unsigned(tape_deck.raw_sample_rate));
        gui_error(text);
        return 1;
    }
    std::string reason;
    const safe_write_result result =
        safe_write_bytes(path, tape_deck.raw_tape, tape_deck.raw_position, &reason);
    if (result != SAFE_WRITTEN) return report_not_saved(result, path, reason);
    // The tape is rewound, as after a real recording played back.
    rewind_raw();
    host_changed(CHANGED_TAPE);
    return 0;
}

void wav_header(uint8_t *out, uint32_t samples, uint32_t rate) {
    std::memcpy(out + 0, "RIFF", 4);
    put_le32(out + 4, samples + 36);
    std::memcpy(out + 8, "WAVE", 4);
    std::memcpy(out + 12, "fmt ", 4);
    put_le32(out + 16, 16); // the format chunk's size
    put_le16(out + 20, 1);  // PCM
    put_le16(out + 22, 1);  // one channel
    put_le32(out + 24, rate);
    put_le32(out + 28, rate); // bytes a second: one a sample
    put_le16(out + 32, 1);    // bytes a frame
    put_le16(out + 34, 8);    // bits a sample
    std::memcpy(out + 36, "data", 4);
    put_le32(out + 40, samples);
}

int save_wav(const char *path) {
    if (!have_buffer()) return 1;
    const uint32_t samples = tape_deck.raw_position;
    if (samples > UINT32_MAX - 36) {
        gui_error(":( The tape is too long for a WAV file");
        return 1;
    }
    uint8_t header[WAV_HEADER_SIZE];
    wav_header(header, samples, tape_deck.raw_sample_rate);
    std::string reason;
    const safe_write_result result = safe_write_file(
        path,
        [&](FILE *f, std::string *) {
            return std::fwrite(header, 1, sizeof header, f) == sizeof header &&
                   std::fwrite(tape_deck.raw_tape, 1, samples, f) == samples;
        },
        &reason);
    if (result != SAFE_WRITTEN) return report_not_saved(result, path, reason);
    return 0;
}
