// A fresh state for the next run, and the accounting the core keeps for
// resources and global memory.
#include "platform/core/core.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_state.h"

void HeadlessReset() {
    StandinResetAudio();  // first: it ends the device's thread
    StandinResetWindows();
    StandinResetMessages();
    StandinResetDesktop();
    StandinResetDisplay();
    StandinResetMemory();
    StandinResetResources();
    StandinResetWorkers();
    StandinWaitOnVirtualClock(true);
    HeadlessResetAudio();
    HeadlessResetCalls();
    HeadlessResetInput();
    HeadlessResetScreen();
    HeadlessResetDialogs();
}

void HeadlessSetResource(int id, const void* data, DWORD size) { StandinSetResource(id, data, size); }

unsigned HeadlessLiveGlobalBlocks() { return StandinLiveGlobalBlocks(); }
