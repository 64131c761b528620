// The bar is redrawn in place with a carriage return, and only as often as a
// reader can follow, so that it costs nothing next to the encoding.
#include "tools/capture/progress.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBarWidth = 30;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

struct Progress {
    bool shown = false;
    unsigned total = 0;
    Clock::time_point start;
    Clock::time_point lastDrawn;
};
Progress progress;

void Draw(unsigned done) {
    const auto now = Clock::now();
    progress.lastDrawn = now;
    const double seconds = std::chrono::duration<double>(now - progress.start).count();
    const double rate = seconds > 0 ? done / seconds : 0;
    const unsigned total = progress.total ? progress.total : 1;
    const int filled = static_cast<int>(std::min<unsigned long long>(done, total) * kBarWidth / total);
    const std::string bar = std::string(filled, '#') + std::string(kBarWidth - filled, '-');
    std::fprintf(stderr, "\r[%s] %u/%u frames  %.1f frames/s ", bar.c_str(), done, progress.total, rate);
    std::fflush(stderr);
}

}  // namespace

void StartProgress(unsigned total) {
    progress.shown = isatty(STDERR_FILENO);
    progress.total = total;
    progress.start = Clock::now();
    progress.lastDrawn = Clock::time_point();
}

void SetProgressTotal(unsigned total) { progress.total = total; }

void ShowProgress(unsigned done) {
    if (progress.shown && Clock::now() - progress.lastDrawn >= kRedrawInterval) Draw(done);
}

void EndProgress(unsigned done) {
    if (!progress.shown) return;
    Draw(done);
    std::fputc('\n', stderr);
    progress.shown = false;
}
