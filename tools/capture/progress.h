// A one-line progress bar on standard error: frames done, of how many, and the
// rate. Silent when standard error is not a terminal.
#pragma once

void StartProgress(unsigned total);
void SetProgressTotal(unsigned total);  // when the end turns out sooner than announced
void ShowProgress(unsigned done);       // redraws at most a few times a second
void EndProgress(unsigned done);        // the last redraw, then the line is ended
