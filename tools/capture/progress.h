// A one-line progress bar on standard error: how much is done, of how much,
// and the rate, in the caller's unit ("frames", "s of sound"). Silent when
// standard error is not a terminal, and until `quietFor` has passed, so that
// short runs draw nothing.
#pragma once

#include <chrono>

void StartProgress(unsigned total, const char* unit, std::chrono::milliseconds quietFor = {});
void SetProgressTotal(unsigned total);  // when the end turns out sooner than announced
void ShowProgress(unsigned done);       // redraws at most a few times a second
void EndProgress(unsigned done);        // the last redraw (if any was drawn), then the line is ended
