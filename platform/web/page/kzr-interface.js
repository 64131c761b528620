// The page's test interface, window.kzr (read by the browser checks and by
// checks outside the project), and what the URL asks of it: ?clock=virtual
// (no vertical blank passes but those kzr.runTo allows), ?record (kzr.pcm()
// keeps what the output played), ?ringstart=N (the sound ring's frame
// counters start at N). kzr-page.js sets its state and frame and puts it on
// window.kzr.
window.kzrInterface = (function () {
  'use strict';

  const params = new URLSearchParams(location.search);
  const virtualClock = params.get('clock') === 'virtual';
  const recording = params.has('record');
  // Where the sound ring's frame counters start (tests start them near their wrap).
  const ringStart = Number(params.get('ringstart')) >>> 0;
  const program = window.kzrProgram;

  let image = null;   // the screen's ImageData
  let record = null;  // Int16Array of what the worklet played, with ?record
  let counts = null;  // Int32Array: [0] frames kept, [1] frames of silence while the music played
  const runToWaiters = [];

  const kzr = {
    state: 'loading',
    exitCode: null,
    frame: null,
    problem: null,
    get underruns() { return counts ? counts[1] : 0; },
    grab() { return { frame: kzr.frame, rgba: base64(image.data) }; },
    pcm() {
      if (!recording) return null;
      return counts ? base64(new Uint8Array(record.buffer, 0, counts[0] * 4)) : '';
    },
    runTo(frame) {
      if (!virtualClock) return Promise.reject(new Error('kzr.runTo needs ?clock=virtual'));
      return new Promise((resolve) => {
        runToWaiters.push({ frame, resolve });
        allowBlanks(frame);
      });
    },
  };

  // Base64 by table into ASCII codes, decoded to a string at once: a picture
  // is 1.2 MB, which the engines' own btoa takes only as a string made first.
  const kBase64Codes = new TextEncoder().encode('ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/');
  const kPadCode = 61;  // '='
  function base64(array) {
    const out = new Uint8Array(Math.ceil(array.length / 3) * 4);
    const whole = array.length - (array.length % 3);
    let o = 0;
    for (let i = 0; i < whole; i += 3) {
      const n = (array[i] << 16) | (array[i + 1] << 8) | array[i + 2];
      out[o] = kBase64Codes[n >> 18];
      out[o + 1] = kBase64Codes[(n >> 12) & 63];
      out[o + 2] = kBase64Codes[(n >> 6) & 63];
      out[o + 3] = kBase64Codes[n & 63];
      o += 4;
    }
    if (whole < array.length) {
      const two = whole + 1 < array.length;
      const n = (array[whole] << 16) | (two ? array[whole + 1] << 8 : 0);
      out[o] = kBase64Codes[n >> 18];
      out[o + 1] = kBase64Codes[(n >> 12) & 63];
      out[o + 2] = two ? kBase64Codes[(n >> 6) & 63] : kPadCode;
      out[o + 3] = kPadCode;
    }
    return new TextDecoder().decode(out);
  }

  // With the virtual clock, lets the vertical blanks up to `frame` pass.
  let pendingAllowance = 0;
  function allowBlanks(frame) {
    pendingAllowance = Math.max(pendingAllowance, frame);
    const { host, words, word } = program;
    if (!host) return;
    if (pendingAllowance > words[word(host.vblanks)]) program.setWord(host.vblanks, pendingAllowance);
    settleRunTo();
  }

  // Settles each kzr.runTo whose frame is on the canvas, or that the end of the show leaves waiting.
  function settleRunTo() {
    for (let i = runToWaiters.length - 1; i >= 0; i--) {
      const waiter = runToWaiters[i];
      if (kzr.state === 'exited' || kzr.state === 'failed' || (kzr.frame !== null && kzr.frame >= waiter.frame)) {
        runToWaiters.splice(i, 1);
        waiter.resolve(kzr.frame);
      }
    }
  }

  return {
    kzr, virtualClock, recording, ringStart, allowBlanks, settleRunTo,
    showing(screenImage) { image = screenImage; },
    playing(sound) { ({ record, counts } = sound); },
  };
})();
