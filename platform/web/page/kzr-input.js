// Input from the page to the program, in the order it came: keys by their
// virtual keys, the left button with its place on the screen, moves and
// activation, written to the program's event queue once it runs. F toggles
// full screen.
window.kzrInput = (function () {
  'use strict';

  const kEvent = { key: 1, button: 2, move: 3, activate: 4 };

  // Virtual keys of the keys the page passes on, by KeyboardEvent.code.
  const kNamedKeys = {
    Escape: 0x1b, Enter: 0x0d, NumpadEnter: 0x0d, Space: 0x20, Backspace: 0x08, Tab: 0x09,
    ArrowLeft: 0x25, ArrowUp: 0x26, ArrowRight: 0x27, ArrowDown: 0x28,
    ShiftLeft: 0x10, ShiftRight: 0x10, ControlLeft: 0x11, ControlRight: 0x11, AltLeft: 0x12, AltRight: 0x12,
  };
  const kStartKeys = new Set(['Enter', 'NumpadEnter', 'Space']);  // press the start prompt
  const kShowKeys = new Set([0x1b, 0x7b]);  // Escape and F12: the browser does not act on them here

  const program = window.kzrProgram;
  let open = false;  // the program runs and takes input

  function send(kind, a, b, c) {
    if (!open) return;
    const { host, words, word } = program;
    const head = words[word(host.eventHead)];
    if (head - words[word(host.eventTail)] >= host.eventSlots) return;  // full: dropped
    const at = word(host.events) + 4 * (head & (host.eventSlots - 1));
    words[at] = kind;
    words[at + 1] = a | 0;
    words[at + 2] = b | 0;
    words[at + 3] = c | 0;
    words[word(host.eventHead)] = head + 1;
  }

  function virtualKey(event) {
    const code = event.code || '';
    if (code in kNamedKeys) return kNamedKeys[code];
    let match = /^Key([A-Z])$/.exec(code) || /^Digit([0-9])$/.exec(code);
    if (match) return match[1].charCodeAt(0);
    match = /^F([0-9]{1,2})$/.exec(code) || /^F([0-9]{1,2})$/.exec(event.key || '');
    if (match && +match[1] >= 1 && +match[1] <= 12) return 0x70 + (+match[1] - 1);
    if (event.key === 'Escape') return 0x1b;
    return 0;
  }

  function screenPosition(canvas, event) {
    const width = window.kzrScreen.width;
    const height = window.kzrScreen.height;
    const box = canvas.getBoundingClientRect();
    const x = Math.floor(((event.clientX - box.left) * width) / box.width);
    const y = Math.floor(((event.clientY - box.top) * height) / box.height);
    return [Math.min(Math.max(x, 0), width - 1), Math.min(Math.max(y, 0), height - 1)];
  }

  function toggleFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
      return;
    }
    document.documentElement.requestFullscreen().then(() => {
      // Where the browser has it, the keyboard lock lets Escape reach the show in full screen.
      if (navigator.keyboard && navigator.keyboard.lock) navigator.keyboard.lock(['Escape']).catch(() => {});
    }).catch(() => {});
  }

  // The full screen control, and the keyboard lock let go with full screen.
  function watchFullScreen(control) {
    control.addEventListener('click', (event) => {
      event.currentTarget.blur();
      toggleFullScreen();
    });
    document.addEventListener('fullscreenchange', () => {
      if (!document.fullscreenElement && navigator.keyboard && navigator.keyboard.unlock) navigator.keyboard.unlock();
    });
  }

  // The program runs: from now on the page's input goes to it.
  function start(canvas) {
    open = true;
    window.addEventListener('keydown', (event) => {
      const key = virtualKey(event);
      if (event.code === 'KeyF' && !event.repeat) toggleFullScreen();
      if (!key) return;
      if (kShowKeys.has(key)) event.preventDefault();
      send(kEvent.key, key, event.repeat ? 1 : 0, 0);
    });
    canvas.addEventListener('mousemove', () => send(kEvent.move, 0, 0, 0));
    for (const [type, down] of [['mousedown', 1], ['mouseup', 0]]) {
      canvas.addEventListener(type, (event) => {
        if (event.button !== 0) return;
        const [x, y] = screenPosition(canvas, event);
        send(kEvent.button, down, x, y);
      });
    }
  }

  return {
    start,
    stop() { open = false; },  // the program has ended
    activate(visible) { send(kEvent.activate, visible, 0, 0); },
    isStartKey(event) { return kStartKeys.has(event.code); },
    watchFullScreen,
  };
})();
