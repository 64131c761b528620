// The sound file kzr-render writes, through libsndfile: 44 100 Hz, 16-bit,
// stereo; FLAC when the name ends in ".flac", else WAV; "-" is WAV on
// standard output. The length is known before the first frame, so that a
// stream, which cannot seek back to its header, gets the right header first.
#pragma once

#include <cstdint>
#include <string>

struct SoundFile;

// True when `path` names a FLAC file.
bool IsFlacName(const std::string& path);
// Null, with `*problem` set, when the file cannot be opened or made.
SoundFile* OpenSoundFile(const std::string& path, uint64_t frames, std::string* problem);
// `frames` interleaved left/right frames, as the machine holds them; false,
// with `*problem` set, when they cannot be written.
bool WriteSoundFrames(SoundFile* file, const int16_t* samples, uint64_t frames, std::string* problem);
// Finishes the file (its header, for a file that can seek) and frees `file`.
bool CloseSoundFile(SoundFile* file, std::string* problem);
// Removes a regular file left half-written after a failure; leaves devices and standard output.
void RemoveSoundFile(const std::string& path);
