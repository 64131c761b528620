// Windows and the message queue as the program relies on them: the order of
// WM_CREATE, WM_ACTIVATEAPP, WM_CLOSE and WM_DESTROY, the quit message, peeking
// without removing, and the headless host's scripted input.
#include "tests/platform/standin_fixture.h"

namespace {

using platformWindows = StandinTest;

// Drives windows through their life and compares two views of the messages: what `RecordingProc`
// stored in the shared `received` list, and what GetMessageA or PeekMessageA takes from the queue.
// Sent messages show up in `received` at once, posted ones after DispatchMessageA. Tests therefore
// clear the list after creating a window when its WM_CREATE would disturb the comparison. `Get`
// drops GetMessageA's result, so its callers go by the message field.
MSG Get(HWND window) {
    MSG msg{};
    GetMessageA(&msg, window, 0, 0);
    return msg;
}

TEST_F(platformWindows, WmCreateArrivesDuringCreationAndUnknownClassesMakeNoWindow) {
    HWND window = CreateTestWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(ReceivedMessages(), std::vector<UINT>{WM_CREATE});
    EXPECT_EQ(received[0].window, window);
    EXPECT_TRUE(received[0].windowExisted);

    EXPECT_EQ(CreateWindowExA(0, "NOSUCHCLASS", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    // Still just the WM_CREATE of the first window: the refused creation sent nothing to the
    // procedure.
    EXPECT_EQ(received.size(), 1u);
}

TEST_F(platformWindows, ShowingActivatesTheApplicationUnlessTheHostIsToldNotTo) {
    for (bool activate : {true, false}) {
        // Each round needs its own reset, as it registers the class and creates a window again.
        // The activation setting comes after the reset and before ShowWindow, which is the call it
        // affects.
        HeadlessReset();
        received.clear();
        HeadlessActivateOnShow(activate);
        HWND window = CreateTestWindow();
        // Drops WM_CREATE, so the list compared below holds just what ShowWindow caused.
        received.clear();
        EXPECT_FALSE(ShowWindow(window, SW_SHOWDEFAULT)) << "it was not visible before";
        std::vector<UINT> expected;
        if (activate) expected.push_back(WM_ACTIVATEAPP);
        ASSERT_EQ(ReceivedMessages(), expected) << activate;
        // Without activation the list is empty, and received[0] would read past its end.
        if (activate) {
            EXPECT_EQ(received[0].wParam, 1u);
        }
        EXPECT_TRUE(UpdateWindow(window));
    }
}

// WM_CLOSE goes through the queue to the procedure, whose DefWindowProcA
// destroys the window: WM_DESTROY while it still exists, then it is gone and
// so are the messages still queued for it.
TEST_F(platformWindows, CloseThroughTheDefaultProcedureDestroysTheWindow) {
    HWND window = CreateTestWindow();
    received.clear();
    ASSERT_TRUE(PostMessageA(window, WM_CLOSE, 0, 0));
    // Queued behind WM_CLOSE and never fetched, so it is still waiting when the window is
    // destroyed. The later peek has no window filter and would find it if it had stayed.
    ASSERT_TRUE(PostMessageA(window, WM_KEYDOWN, VK_SPACE, 0));
    MSG msg = Get(window);
    ASSERT_EQ(msg.message, static_cast<UINT>(WM_CLOSE));
    EXPECT_EQ(msg.hwnd, window);
    EXPECT_TRUE(TranslateMessage(&msg));
    DispatchMessageA(&msg);

    // Dispatching one WM_CLOSE yields two entries, because DefWindowProcA destroys the window
    // inside that call and WM_DESTROY is sent before it returns.
    ASSERT_EQ(ReceivedMessages(), (std::vector<UINT>{WM_CLOSE, WM_DESTROY}));
    EXPECT_TRUE(received[1].windowExisted) << "WM_DESTROY comes before the window goes";
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(HeadlessWindowExists());
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) << "its queued messages went with it";
    EXPECT_FALSE(DestroyWindow(window));
    EXPECT_FALSE(PostMessageA(window, WM_CLOSE, 0, 0));
}

TEST_F(platformWindows, PeekingWithoutRemovingLeavesTheMessageQueued) {
    HWND window = CreateTestWindow();
    PostMessageA(window, WM_KEYDOWN, VK_F12, 7);
    PostMessageA(window, WM_LBUTTONUP, 0, 0);
    MSG msg{};
    // Two rounds are needed to show that nothing is removed: had the first peek taken the key
    // message, the second would see WM_LBUTTONUP.
    for (int peek = 0; peek < 2; ++peek) {
        ASSERT_TRUE(PeekMessageA(&msg, window, 0, 0, PM_NOREMOVE));
        EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYDOWN));
        EXPECT_EQ(msg.wParam, static_cast<WPARAM>(VK_F12));
        EXPECT_EQ(msg.lParam, 7);
    }
    ASSERT_TRUE(PeekMessageA(&msg, window, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(Get(window).message, static_cast<UINT>(WM_LBUTTONUP));
    EXPECT_FALSE(PeekMessageA(&msg, window, 0, 0, PM_NOREMOVE));
}

// The quit message comes after the messages already posted, whatever the
// window filter, and GetMessageA answers it with 0.
TEST_F(platformWindows, TheQuitMessageEndsGetMessageWithItsExitCode) {
    HWND window = CreateTestWindow();
    PostQuitMessage(7);
    // Posted after PostQuitMessage and yet fetched first, as the quit message waits until the
    // posted messages are gone.
    PostMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0);
    MSG msg{};
    EXPECT_EQ(GetMessageA(&msg, window, 0, 0), TRUE);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYDOWN));
    // PM_NOREMOVE shows WM_QUIT and leaves it for the GetMessageA below, which takes it. The final
    // peek then finds nothing.
    ASSERT_TRUE(PeekMessageA(&msg, window, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(GetMessageA(&msg, window, 0, 0), FALSE);
    // A FALSE result still fills `msg`, and the exit code 7 is read from its wParam.
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_FALSE(PeekMessageA(&msg, window, 0, 0, PM_NOREMOVE)) << "taken once";
}

// Input scripted by pass arrives at that PeekMessageA call; WM_ACTIVATEAPP is
// sent to the procedure, everything else posted to the window.
TEST_F(platformWindows, InputScriptedByPassArrivesAtThatPeek) {
    HWND window = CreateTestWindow();
    HeadlessInputAtPass(2, WM_ACTIVATEAPP, 0, 0);
    HeadlessInputAtPass(3, WM_KEYDOWN, VK_ESCAPE, 0);
    // Removes WM_CREATE, so the list is empty after the first pass. Pass 2 then sends
    // WM_ACTIVATEAPP and returns FALSE because nothing was queued; pass 3 finds the key.
    received.clear();
    MSG msg{};
    EXPECT_FALSE(PeekMessageA(&msg, window, 0, 0, PM_NOREMOVE));
    EXPECT_TRUE(received.empty());
    EXPECT_FALSE(PeekMessageA(&msg, window, 0, 0, PM_NOREMOVE));
    ASSERT_EQ(ReceivedMessages(), std::vector<UINT>{WM_ACTIVATEAPP});
    EXPECT_EQ(received[0].wParam, 0u);
    ASSERT_TRUE(PeekMessageA(&msg, window, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(msg.hwnd, window);
}

TEST_F(platformWindows, InputScriptedByFrameArrivesAtTheFirstPeekAfterThatFrame) {
    HWND window = CreateTestWindow();
    IDirectDraw* directDraw = nullptr;
    ASSERT_EQ(DirectDrawCreate(nullptr, &directDraw, nullptr), DD_OK);
    HeadlessInputAtFrame(2, WM_LBUTTONUP, 0, 0);
    MSG msg{};
    // Each wait for the vertical blank counts as one frame. After the first wait the input for
    // frame 2 is not due, so the peek is empty; after the second it is.
    directDraw->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
    EXPECT_FALSE(PeekMessageA(&msg, window, 0, 0, PM_NOREMOVE));
    directDraw->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
    EXPECT_EQ(HeadlessFrames(), 2u);
    ASSERT_TRUE(PeekMessageA(&msg, window, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_LBUTTONUP));
    directDraw->Release();
}

TEST_F(platformWindows, ThePassLimitEndsARunWithExitCodeOne) {
    HWND window = CreateTestWindow();
    HeadlessPassLimit(3);
    MSG msg{};
    // Peeks that remove nothing count as passes too. With a limit of 3 these three find nothing,
    // and the fourth sees the quit message.
    for (int pass = 1; pass <= 3; ++pass) EXPECT_FALSE(PeekMessageA(&msg, window, 0, 0, PM_NOREMOVE)) << pass;
    ASSERT_TRUE(PeekMessageA(&msg, window, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(GetMessageA(&msg, window, 0, 0), FALSE);
    EXPECT_EQ(msg.wParam, 1u);
}

TEST_F(platformWindows, TheCursorHidesWhenSetToNone) {
    EXPECT_FALSE(HeadlessCursorHidden());
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    ASSERT_NE(arrow, nullptr);
    SetCursor(nullptr);
    EXPECT_TRUE(HeadlessCursorHidden());
    // SetCursor returns the cursor it replaces, which is null here because the cursor was hidden
    // just before.
    EXPECT_EQ(SetCursor(arrow), nullptr) << "the previous cursor comes back";
    EXPECT_FALSE(HeadlessCursorHidden());
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 480);
}

}  // namespace
