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
    bool shown = false;  // standard error is a terminal
    bool drawn = false;  // the bar is on the line
    unsigned total = 0;
    const char* unit = "";
    Clock::time_point start;
    Clock::time_point firstDraw;
    Clock::time_point lastDrawn;
};
Progress progress;

void Draw(unsigned done) {
    const auto now = Clock::now();
    progress.lastDrawn = now;
    progress.drawn = true;
    const double seconds = std::chrono::duration<double>(now - progress.start).count();
    const double rate = seconds > 0 ? done / seconds : 0;
    const unsigned total = progress.total ? progress.total : 1;
    const int filled = static_cast<int>(std::min<unsigned long long>(done, total) * kBarWidth / total);
    const std::string bar = std::string(filled, '#') + std::string(kBarWidth - filled, '-');
    std::fprintf(stderr, "\r[%s] %u/%u %s  %.1f %s/s ", bar.c_str(), done, progress.total, progress.unit, rate,
                 progress.unit);
    std::fflush(stderr);
}

}  // namespace

void StartProgress(unsigned total, const char* unit, std::chrono::milliseconds quietFor) {
    progress.shown = isatty(STDERR_FILENO);
    progress.drawn = false;
    progress.total = total;
    progress.unit = unit;
    progress.start = Clock::now();
    progress.firstDraw = progress.start + quietFor;
    progress.lastDrawn = Clock::time_point();
}

void SetProgressTotal(unsigned total) { progress.total = total; }

void ShowProgress(unsigned done) {
    if (!progress.shown) return;
    const auto now = Clock::now();
    if (now >= progress.firstDraw && now - progress.lastDrawn >= kRedrawInterval) Draw(done);
}

void EndProgress(unsigned done) {
    if (!progress.shown || (!progress.drawn && Clock::now() < progress.firstDraw)) return;
    Draw(done);
    std::fputc('\n', stderr);
    progress.shown = false;
}
