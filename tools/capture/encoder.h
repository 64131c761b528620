// The video file: Debian's ffmpeg as a child process, fed raw pictures on one
// pipe and raw sound on another. Each pipe is written from a thread of its
// own, so that ffmpeg waiting on one can never hold up the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/sound_format.h"

constexpr int kUpscale = 2;             // each screen pixel becomes a 2x2 block: 1280x960

// Starts ffmpeg writing `out` at `fps` pictures a second, H.264 and AAC in the
// container the file's ending names. False, with `*problem` set, when ffmpeg
// cannot be started.
bool StartEncoder(const std::string& out, unsigned fps, std::string* problem);
// Queues one picture of 640x480 RGB triplets, rows top to bottom.
void EncodePicture(std::vector<uint8_t> rgb);
// Queues `count` interleaved samples.
void EncodeSound(const int16_t* samples, size_t count);
void EncodeSilence(size_t count);
// True once ffmpeg has stopped taking data.
bool EncoderBroken();
// Ends both streams and waits for ffmpeg. True when it wrote the file; else
// `*problem` holds what went wrong, as one line.
bool FinishEncoder(std::string* problem);
