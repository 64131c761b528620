// The sound file kzr-render writes, through libsndfile: 44 100 Hz, 16-bit,
// stereo, in the format the output's ending names, among those libsndfile
// offers; "-" is WAV on standard output. The length is known before the first
// frame, so that a stream, which cannot seek back to its header, gets the
// right header first.
#pragma once

#include <cstdint>
#include <string>

struct SoundFormat {
    const char* ending;  // ".flac"
    const char* name;    // "FLAC"
    int format;          // libsndfile's major format and subtype
    bool streams;        // may go to a pipe: its header holds no length to come back to
};

// The format that `path`'s ending names, when libsndfile writes it; "-" is WAV.
// Null when it does not.
const SoundFormat* FormatForName(const std::string& path);
// The format whose ending `path` has, written here or not; null for none.
const SoundFormat* FormatNamed(const std::string& path);
// The endings that FormatForName takes, as a list for a message: ".wav, .flac or .ogg".
std::string WritableEndings();

struct SoundFile;

// A file written to `fd` (left open: the caller closes it); null, with
// `*problem` set, when it cannot be made.
SoundFile* OpenSoundFile(int fd, const SoundFormat& format, uint64_t frames, std::string* problem);
// `frames` interleaved left/right frames, as the machine holds them; false,
// with `*problem` set, when they cannot be written.
bool WriteSoundFrames(SoundFile* file, const int16_t* samples, uint64_t frames, std::string* problem);
// Finishes the file (its header, for a file that can seek) and frees `file`.
bool CloseSoundFile(SoundFile* file, std::string* problem);
