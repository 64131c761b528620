// Message boxes and beeps are recorded; a box is dismissed at once (IDOK),
// after its observer, if any, has run (as a real box runs the window's
// messages while it is up). Either may come from the player's thread.
#include <mutex>

#include "platform/headless/headless.h"
#include "platform/headless/headless_state.h"
#include "platform/host.h"

namespace {

struct Dialogs {
    std::mutex mutex;
    std::vector<HeadlessMessageBox> boxes;
    unsigned beeps = 0;
    std::function<void()> boxObserver;
};
// Never deleted, so a thread still running at exit finds the mutex intact.
Dialogs& dialogs = *new Dialogs;

}  // namespace

void HostMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    std::function<void()> observer;
    {
        std::lock_guard<std::mutex> lock(dialogs.mutex);
        dialogs.boxes.push_back({owner, text, caption ? caption : "", type});
        observer = dialogs.boxObserver;
    }
    if (observer) observer();
}

void HeadlessOnMessageBox(std::function<void()> observer) {
    std::lock_guard<std::mutex> lock(dialogs.mutex);
    dialogs.boxObserver = std::move(observer);
}

void HostBeep() {
    std::lock_guard<std::mutex> lock(dialogs.mutex);
    dialogs.beeps++;
}

// Returns the live list without the lock, so use it only while no other thread can add a box.
// HeadlessMessageBoxTexts copies under the lock instead.
const std::vector<HeadlessMessageBox>& HeadlessMessageBoxes() { return dialogs.boxes; }

std::vector<std::string> HeadlessMessageBoxTexts() {
    std::lock_guard<std::mutex> lock(dialogs.mutex);
    std::vector<std::string> texts;
    for (const HeadlessMessageBox& box : dialogs.boxes) texts.push_back(box.text);
    return texts;
}

unsigned HeadlessBeeps() {
    std::lock_guard<std::mutex> lock(dialogs.mutex);
    return dialogs.beeps;
}

void HeadlessResetDialogs() {
    std::lock_guard<std::mutex> lock(dialogs.mutex);
    dialogs.boxes.clear();
    dialogs.beeps = 0;
    dialogs.boxObserver = nullptr;
}
