// The keys the hosts pass on to the program, one row per key: its virtual
// key, its SDL keycode (SDLK_ and the name), the KeyboardEvent.code the page
// knows it by, and a KeyboardEvent.key that also names it where an engine
// gives no code (empty when none). The SDL host reads the first two columns;
// the web host hands the page the others with the virtual key at its start.
#pragma once

#define KZR_KEYS(KEY)                                                                                \
    KEY(VK_ESCAPE, ESCAPE, "Escape", "Escape")                                                       \
    KEY(VK_RETURN, RETURN, "Enter", "")                                                              \
    KEY(VK_RETURN, KP_ENTER, "NumpadEnter", "")                                                      \
    KEY(VK_SPACE, SPACE, "Space", "")                                                                \
    KEY(VK_BACK, BACKSPACE, "Backspace", "")                                                         \
    KEY(VK_TAB, TAB, "Tab", "")                                                                      \
    KEY(VK_LEFT, LEFT, "ArrowLeft", "")                                                              \
    KEY(VK_UP, UP, "ArrowUp", "")                                                                    \
    KEY(VK_RIGHT, RIGHT, "ArrowRight", "")                                                           \
    KEY(VK_DOWN, DOWN, "ArrowDown", "")                                                              \
    KEY(VK_SHIFT, LSHIFT, "ShiftLeft", "")                                                           \
    KEY(VK_SHIFT, RSHIFT, "ShiftRight", "")                                                          \
    KEY(VK_CONTROL, LCTRL, "ControlLeft", "")                                                        \
    KEY(VK_CONTROL, RCTRL, "ControlRight", "")                                                       \
    KEY(VK_MENU, LALT, "AltLeft", "")                                                                \
    KEY(VK_MENU, RALT, "AltRight", "")                                                               \
    KEY('A', a, "KeyA", "") KEY('B', b, "KeyB", "") KEY('C', c, "KeyC", "") KEY('D', d, "KeyD", "")  \
    KEY('E', e, "KeyE", "") KEY('F', f, "KeyF", "") KEY('G', g, "KeyG", "") KEY('H', h, "KeyH", "")  \
    KEY('I', i, "KeyI", "") KEY('J', j, "KeyJ", "") KEY('K', k, "KeyK", "") KEY('L', l, "KeyL", "")  \
    KEY('M', m, "KeyM", "") KEY('N', n, "KeyN", "") KEY('O', o, "KeyO", "") KEY('P', p, "KeyP", "")  \
    KEY('Q', q, "KeyQ", "") KEY('R', r, "KeyR", "") KEY('S', s, "KeyS", "") KEY('T', t, "KeyT", "")  \
    KEY('U', u, "KeyU", "") KEY('V', v, "KeyV", "") KEY('W', w, "KeyW", "") KEY('X', x, "KeyX", "")  \
    KEY('Y', y, "KeyY", "") KEY('Z', z, "KeyZ", "")                                                  \
    KEY('0', 0, "Digit0", "") KEY('1', 1, "Digit1", "") KEY('2', 2, "Digit2", "")                    \
    KEY('3', 3, "Digit3", "") KEY('4', 4, "Digit4", "") KEY('5', 5, "Digit5", "")                    \
    KEY('6', 6, "Digit6", "") KEY('7', 7, "Digit7", "") KEY('8', 8, "Digit8", "")                    \
    KEY('9', 9, "Digit9", "")                                                                        \
    KEY(VK_F1, F1, "F1", "F1") KEY(VK_F2, F2, "F2", "F2") KEY(VK_F3, F3, "F3", "F3")                 \
    KEY(VK_F4, F4, "F4", "F4") KEY(VK_F5, F5, "F5", "F5") KEY(VK_F6, F6, "F6", "F6")                 \
    KEY(VK_F7, F7, "F7", "F7") KEY(VK_F8, F8, "F8", "F8") KEY(VK_F9, F9, "F9", "F9")                 \
    KEY(VK_F10, F10, "F10", "F10") KEY(VK_F11, F11, "F11", "F11") KEY(VK_F12, F12, "F12", "F12")
