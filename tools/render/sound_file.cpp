#include "tools/render/sound_file.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "tools/common/output_file.h"
#include "tools/common/sound_format.h"
#include "tools/common/text.h"
#include "tools/common/write_all.h"

namespace {

constexpr sf_count_t kFrameBytes = kSoundFrameBytes;
const char kStandardOutput[] = "-";

// What music people use, in the order the list of endings gives them; each
// only where the library at hand writes it (asked with sf_format_check).
constexpr SoundFormat kFormats[] = {
    {".wav", "WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16, true},
    {".flac", "FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, false},
    {".ogg", "Ogg Vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, false},
    {".opus", "Opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, false},
    {".mp3", "MP3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, false},
};

// A file that takes every byte and keeps none, for a trial opening.
struct Discard {
    sf_count_t position = 0;
    sf_count_t length = 0;
};

sf_count_t DiscardLength(void* user) { return static_cast<Discard*>(user)->length; }

sf_count_t DiscardSeek(sf_count_t offset, int whence, void* user) {
    auto* d = static_cast<Discard*>(user);
    d->position = (whence == SEEK_SET ? 0 : whence == SEEK_CUR ? d->position : d->length) + offset;
    return d->position;
}

sf_count_t DiscardRead(void*, sf_count_t, void*) { return 0; }

sf_count_t DiscardWrite(const void*, sf_count_t count, void* user) {
    auto* d = static_cast<Discard*>(user);
    d->position += count;
    d->length = std::max(d->length, d->position);
    return count;
}

sf_count_t DiscardTell(void* user) { return static_cast<Discard*>(user)->position; }

SF_VIRTUAL_IO discardIo = {DiscardLength, DiscardSeek, DiscardRead, DiscardWrite, DiscardTell};

// The library at hand writes `format` at 44 100 Hz in stereo: it says so
// (sf_format_check), and a file of it opens (its Opus encoder, for one, is
// offered but takes only rates of 48 000 Hz and below that divide it).
bool Writable(const SoundFormat& format) {
    SF_INFO info{};
    info.samplerate = kSoundRate;
    info.channels = kSoundChannels;
    info.format = format.format;
    if (!sf_format_check(&info)) return false;
    Discard discard;
    SNDFILE* trial = sf_open_virtual(&discardIo, SFM_WRITE, &info, &discard);
    if (trial) sf_close(trial);
    return trial != nullptr;
}

// A file that can seek, seen through its descriptor, so that a failed write
// keeps its errno for the message.
struct Descriptor {
    int fd = -1;
    int error = 0;
};

sf_count_t DescriptorLength(void* user) {
    struct stat status;
    return fstat(static_cast<Descriptor*>(user)->fd, &status) == 0 ? status.st_size : 0;
}

sf_count_t DescriptorSeek(sf_count_t offset, int whence, void* user) {
    return lseek(static_cast<Descriptor*>(user)->fd, offset, whence);
}

sf_count_t DescriptorRead(void* data, sf_count_t count, void* user) {
    const ssize_t got = read(static_cast<Descriptor*>(user)->fd, data, size_t(count));
    return got < 0 ? 0 : got;
}

sf_count_t DescriptorWrite(const void* data, sf_count_t count, void* user) {
    auto* d = static_cast<Descriptor*>(user);
    return WriteAll(d->fd, data, size_t(count), &d->error) ? count : 0;
}

sf_count_t DescriptorTell(void* user) { return lseek(static_cast<Descriptor*>(user)->fd, 0, SEEK_CUR); }

SF_VIRTUAL_IO descriptorIo = {DescriptorLength, DescriptorSeek, DescriptorRead, DescriptorWrite, DescriptorTell};

// A stream seen by libsndfile as a file that can seek. Only writes that
// continue the stream go out; libsndfile's rewrite of the header at the end
// is dropped, since the header that went out already held the final length.
// Before the data starts, writes are kept back: that is where the header is
// made (see OpenStream).
struct Stream {
    int fd = -1;
    sf_count_t length = 0;  // the whole file: header and every frame
    sf_count_t position = 0;
    sf_count_t sent = 0;    // bytes gone out
    bool started = false;   // the header is out; writes go to the stream
    std::vector<char> header;
    int error = 0;          // errno of a failed write
};

sf_count_t StreamLength(void* user) {
    auto* s = static_cast<Stream*>(user);
    return std::max(s->length, s->position);
}

sf_count_t StreamSeek(sf_count_t offset, int whence, void* user) {
    auto* s = static_cast<Stream*>(user);
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->position : StreamLength(user);
    s->position = base + offset;
    return s->position;
}

sf_count_t StreamRead(void*, sf_count_t, void*) { return 0; }

sf_count_t StreamWrite(const void* data, sf_count_t count, void* user) {
    auto* s = static_cast<Stream*>(user);
    const auto* bytes = static_cast<const char*>(data);
    constexpr sf_count_t kHeaderRoom = 4096;  // far more than a WAV header takes
    if (!s->started) {
        if (s->position + count <= kHeaderRoom) {
            s->header.resize(size_t(std::max<sf_count_t>(s->position + count, sf_count_t(s->header.size()))));
            std::memcpy(s->header.data() + s->position, bytes, size_t(count));
        }
    } else if (s->position == s->sent) {
        if (!WriteAll(s->fd, bytes, size_t(count), &s->error)) return 0;
        s->sent += count;
    } else if (s->position > s->sent) {
        s->error = ESPIPE;
        return 0;
    }
    s->position += count;
    return count;
}

sf_count_t StreamTell(void* user) { return static_cast<Stream*>(user)->position; }

SF_VIRTUAL_IO streamIo = {StreamLength, StreamSeek, StreamRead, StreamWrite, StreamTell};

}  // namespace

struct SoundFile {
    SNDFILE* file = nullptr;
    Descriptor descriptor;  // used when the output can seek
    Stream stream;          // used when it cannot
    bool isStream = false;
};

namespace {

// libsndfile writes a WAV header's lengths from the frames written so far.
// So the header is made first, for the whole length: libsndfile seeks to the
// last frame, writes it (kept back, never sent) and updates the header; the
// header is sent, and the frames are then written from the first one.
bool OpenStream(SoundFile* out, SF_INFO* info, uint64_t frames) {
    out->isStream = true;
    out->stream.length = sf_count_t(frames) * kFrameBytes;  // the data; the header is added below
    out->file = sf_open_virtual(&streamIo, SFM_WRITE, info, &out->stream);
    if (!out->file) return false;
    const int16_t silence[kSoundChannels] = {};
    sf_count_t headerBytes = out->stream.position;
    out->stream.length += headerBytes;
    if (sf_seek(out->file, sf_count_t(frames) - 1, SEEK_SET) < 0 || sf_writef_short(out->file, silence, 1) != 1 ||
        sf_command(out->file, SFC_UPDATE_HEADER_NOW, nullptr, 0) != 0 || sf_seek(out->file, 0, SEEK_SET) != 0)
        return false;
    headerBytes = out->stream.position;
    if (headerBytes > sf_count_t(out->stream.header.size())) return false;
    out->stream.started = true;
    if (!WriteAll(out->stream.fd, out->stream.header.data(), size_t(headerBytes), &out->stream.error)) return false;
    out->stream.sent = headerBytes;
    return true;
}

int WriteError(const SoundFile* out) { return out->isStream ? out->stream.error : out->descriptor.error; }

std::string Problem(const SoundFile* out) {
    if (int error = WriteError(out)) return WriteProblem(error);
    return sf_strerror(out->file);
}

}  // namespace

const SoundFormat* FormatForName(const std::string& path) {
    if (path == kStandardOutput) return &kFormats[0];
    const SoundFormat* format = FormatNamed(path);
    return format && Writable(*format) ? format : nullptr;
}

const SoundFormat* FormatNamed(const std::string& path) {
    for (const SoundFormat& format : kFormats) {
        if (EndsWith(path, format.ending)) return &format;
    }
    return nullptr;
}

std::string WritableEndings() {
    std::vector<std::string> endings;
    for (const SoundFormat& format : kFormats) {
        if (Writable(format)) endings.push_back(format.ending);
    }
    std::string list;
    for (size_t i = 0; i < endings.size(); ++i)
        list += (i == 0 ? "" : i + 1 == endings.size() ? " or " : ", ") + endings[i];
    return list;
}

SoundFile* OpenSoundFile(int fd, const SoundFormat& format, uint64_t frames, std::string* problem) {
    SF_INFO info{};
    info.samplerate = kSoundRate;
    info.channels = kSoundChannels;
    info.format = format.format;
    auto* out = new SoundFile;
    bool opened;
    if (lseek(fd, 0, SEEK_CUR) >= 0) {
        out->descriptor.fd = fd;
        out->file = sf_open_virtual(&descriptorIo, SFM_WRITE, &info, &out->descriptor);
        opened = out->file != nullptr;
    } else if (!format.streams) {
        *problem = std::string(format.name) + " needs a file that can seek; write WAV to a pipe";
        delete out;
        return nullptr;
    } else {
        out->stream.fd = fd;
        opened = OpenStream(out, &info, frames);
    }
    if (!opened) {
        *problem = Problem(out);
        if (out->file) sf_close(out->file);
        delete out;
        return nullptr;
    }
    return out;
}

bool WriteSoundFrames(SoundFile* file, const int16_t* samples, uint64_t frames, std::string* problem) {
    if (sf_writef_short(file->file, samples, sf_count_t(frames)) == sf_count_t(frames)) return true;
    *problem = Problem(file);
    return false;
}

bool CloseSoundFile(SoundFile* file, std::string* problem) {
    bool ok = sf_error(file->file) == SF_ERR_NO_ERROR && !WriteError(file);
    if (!ok) *problem = Problem(file);
    const int closed = sf_close(file->file);
    if (closed != SF_ERR_NO_ERROR && ok) {
        ok = false;
        *problem = WriteError(file) ? WriteProblem(WriteError(file)) : sf_error_number(closed);
    }
    if (ok && file->isStream && file->stream.sent != file->stream.length) {
        ok = false;
        *problem = "the stream came out " + std::to_string(file->stream.sent) + " bytes long, not " +
                   std::to_string(file->stream.length);
    }
    delete file;
    return ok;
}
