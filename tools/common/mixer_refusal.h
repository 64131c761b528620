// KZR_MIXER as the tools take it: read at the start of main, before the
// command line, so that a bad name is refused with the tool's own status.
#pragma once

// True when the mixer path is chosen; else false after its one line on stderr.
bool ToolMixerChosen();
