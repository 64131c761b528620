// The time from starting the intro to its first picture, on the headless host.
#pragma once

// The program that runs the intro and reports; it lives beside the benchmarks.
constexpr char kFirstPictureProgram[] = "kzr-bench-first-picture";

struct FirstPictureTimes {
    double wallSeconds;  // from the start of the process to the first present; -1 when it did not report
    double cpuSeconds;   // the process's CPU time up to that present
};

// Starts the program once and waits for it.
FirstPictureTimes TimeFirstPicture();

// Nanoseconds on the clock that every process of the machine shares.
long long MonotonicNanoseconds();
