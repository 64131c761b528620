/* kzr-bench-xmp-render: the contender of the whole-process comparison, a small
 * program over libxmp that does what kzr-render does: a module from the start
 * of its song, at linear interpolation, 44 100 Hz 16-bit stereo, in
 * half-second buffers, written as one WAV file.
 *   kzr-bench-xmp-render IN.mod OUT.wav SECONDS */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xmp.h>

enum {
    kRate = 44100,
    kFrameBytes = 4,
    kBufferFrames = kRate / 2,
    kBufferBytes = kBufferFrames * kFrameBytes,
    kNoLoopCheck = 0, /* xmp_play_buffer plays on past the song's end */
    kWavHeaderBytes = 44,
};

static void PutLittleEndian(unsigned char* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = (unsigned char)(value >> (8 * i));
}

/* The canonical 44-byte header of 16-bit stereo PCM. */
static void WavHeader(unsigned char* h, uint32_t dataBytes) {
    memcpy(h, "RIFF", 4);
    PutLittleEndian(h + 4, kWavHeaderBytes - 8 + dataBytes, 4);
    memcpy(h + 8, "WAVEfmt ", 8);
    PutLittleEndian(h + 16, 16, 4);
    PutLittleEndian(h + 20, 1, 2);
    PutLittleEndian(h + 22, 2, 2);
    PutLittleEndian(h + 24, kRate, 4);
    PutLittleEndian(h + 28, kRate * kFrameBytes, 4);
    PutLittleEndian(h + 32, kFrameBytes, 2);
    PutLittleEndian(h + 34, 16, 2);
    memcpy(h + 36, "data", 4);
    PutLittleEndian(h + 40, dataBytes, 4);
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fputs("usage: kzr-bench-xmp-render IN.mod OUT.wav SECONDS\n", stderr);
        return 2;
    }
    const long buffers = (long)(atof(argv[3]) * 2 + 0.5);
    xmp_context context = xmp_create_context();
    if (xmp_load_module(context, argv[1]) != 0) {
        fprintf(stderr, "kzr-bench-xmp-render: %s: not a module\n", argv[1]);
        return 1;
    }
    FILE* out = fopen(argv[2], "wb");
    if (!out || xmp_start_player(context, kRate, 0) != 0 ||
        xmp_set_player(context, XMP_PLAYER_INTERP, XMP_INTERP_LINEAR) != 0) {
        fprintf(stderr, "kzr-bench-xmp-render: cannot start\n");
        return 1;
    }
    unsigned char header[kWavHeaderBytes];
    WavHeader(header, (uint32_t)(buffers * kBufferBytes));
    int ok = fwrite(header, 1, sizeof header, out) == sizeof header;
    static int16_t buffer[kBufferFrames * 2];
    for (long b = 0; ok && b < buffers; ++b)
        ok = xmp_play_buffer(context, buffer, kBufferBytes, kNoLoopCheck) == 0 &&
             fwrite(buffer, 1, kBufferBytes, out) == kBufferBytes;
    ok = fclose(out) == 0 && ok;
    xmp_end_player(context);
    xmp_release_module(context);
    xmp_free_context(context);
    if (!ok) fprintf(stderr, "kzr-bench-xmp-render: %s: cannot write\n", argv[2]);
    return ok ? 0 : 1;
}
