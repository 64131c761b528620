// The uploads to the screen's palette that no present has shown yet. The exit
// fade uploads its passes one after another with no present between them (a
// run): each upload of a run after the first costs kPaletteUploadTime and is
// shown as it comes, the run's last is shown at the next message pump, and a
// present ends the run. The SDL and web hosts each keep one and show and wait
// their own way; the headless host's refreshes show the screen as it stands,
// so it needs none.
#pragma once

struct PaletteRun {
    bool unshown = false;  // an upload no present has shown yet
};

// An upload to the screen's palette: true when it follows one no present has
// shown (it is then shown as it comes and costs kPaletteUploadTime).
inline bool PaletteRunUpload(PaletteRun& run) {
    const bool follows = run.unshown;
    run.unshown = true;
    return follows;
}

// A present showed the palette as it stands, or the screen went away.
inline void PaletteRunEnd(PaletteRun& run) { run.unshown = false; }

// At the message pump: true when the run's last upload is still to be shown
// (the caller shows it now).
inline bool PaletteRunTakeLast(PaletteRun& run) {
    const bool unshown = run.unshown;
    run.unshown = false;
    return unshown;
}
