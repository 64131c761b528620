// The page around the program (kzr.js, or what the self-contained file holds,
// in window.kzrBuild): the sound context and its output (kzr-sound.js), the
// start (the moment the context runs; a click that the show never sees is
// asked for only while the browser refuses sound), the screen drawn at each
// animation frame, the vertical blanks, input, the page's visibility, message
// boxes, the beep, full screen, the end, every failure said in the page, and
// the test interface window.kzr.
(function () {
  'use strict';

  const kScreenWidth = 640;
  const kScreenHeight = 480;
  const kPaletteEntries = 256;
  const kSampleRate = 44100;
  const kAutoplayWaitMs = 300;     // how long a context may take to start by itself before a click is asked for
  const kContextStartLimitMs = 10000;  // where sound is allowed, how long a context may take before a click is asked for
  const kEvent = { key: 1, button: 2, move: 3, activate: 4 };

  // Virtual keys of the keys the page passes on, by KeyboardEvent.code.
  const kNamedKeys = {
    Escape: 0x1b, Enter: 0x0d, NumpadEnter: 0x0d, Space: 0x20, Backspace: 0x08, Tab: 0x09,
    ArrowLeft: 0x25, ArrowUp: 0x26, ArrowRight: 0x27, ArrowDown: 0x28,
    ShiftLeft: 0x10, ShiftRight: 0x10, ControlLeft: 0x11, ControlRight: 0x11, AltLeft: 0x12, AltRight: 0x12,
  };
  const kStartKeys = new Set(['Enter', 'NumpadEnter', 'Space']);  // press the start prompt
  const kShowKeys = new Set([0x1b, 0x7b]);  // Escape and F12: the browser does not act on them here

  const build = window.kzrBuild || { program: 'kzr.js', worklet: 'kzr-worklet.js' };
  const params = new URLSearchParams(location.search);
  const virtualClock = params.get('clock') === 'virtual';
  const recording = params.has('record');
  // Where the sound ring's frame counters start (tests start them near their wrap).
  const ringStart = Number(params.get('ringstart')) >>> 0;
  const canvas = document.getElementById('screen');
  const context2d = canvas.getContext('2d');
  const image = context2d.createImageData(kScreenWidth, kScreenHeight);
  const imageWords = new Uint32Array(image.data.buffer);
  const kPixelCount = kScreenWidth * kScreenHeight;
  const colours = new Uint32Array(kPaletteEntries);

  let host = null;        // addresses in the program's memory, from kzrHost.attach
  let words = null;       // Int32Array over the program's memory
  let bytes = null;       // Uint8Array over it
  let drawnSequence = -1;
  let started = false;
  let audio = null;
  let workletLoaded = null;
  let record = null;      // Int16Array of what the worklet played, with ?record
  let counts = null;      // Int32Array: [0] frames kept, [1] frames of silence while the music played
  let moveSound = null;   // moves what the ring holds to the worklet
  let soundStopped = null;  // drops what is queued for the output
  let soundSteady = null; // settles once the sound output keeps pace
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
  window.kzr = kzr;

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

  function word(address) { return address >> 2; }

  // The program's browser turn (kzrHost.rest): it lasts until its
  // deadline, or until the page changes a word the program waits on, or its
  // animation frame has run; it ends after the page's work of the moment (the
  // rendering step included), from a message. A turn shorter than 4 ms sets its
  // timer from a message too, so that it is never nested in another timer
  // (which the browser would hold to 4 ms at least).
  const kNestedTimerMs = 4;
  const turnChannel = new MessageChannel();
  let turnEnd = null;   // resolves the turn's promise
  let turnMs = 0;
  let turnTimer = 0;
  function endTurn() {
    clearTimeout(turnTimer);
    const end = turnEnd;
    turnEnd = null;
    if (end) end();
  }
  turnChannel.port1.onmessage = (event) => {
    if (!turnEnd) return;
    if (event.data === 'begin') turnTimer = setTimeout(endTurn, Math.ceil(turnMs));
    else endTurn();
  };
  function rest(ms) {
    return new Promise((resolve) => {
      turnEnd = resolve;
      turnMs = ms;
      if (ms < kNestedTimerMs) turnChannel.port2.postMessage('begin');
      else turnTimer = setTimeout(endTurn, Math.ceil(ms));
    });
  }
  function wakeProgram() {
    if (turnEnd) turnChannel.port2.postMessage('wake');
  }

  // Sets a word the program may wait on, and wakes the program.
  function setWord(address, value) {
    words[word(address)] = value;
    wakeProgram();
  }

  let pendingAllowance = 0;
  function allowBlanks(frame) {
    pendingAllowance = Math.max(pendingAllowance, frame);
    if (!host) return;
    if (pendingAllowance > words[word(host.vblanks)]) setWord(host.vblanks, pendingAllowance);
    settleRunTo();
  }

  function settleRunTo() {
    for (let i = runToWaiters.length - 1; i >= 0; i--) {
      const waiter = runToWaiters[i];
      if (kzr.state === 'exited' || kzr.state === 'failed' || (kzr.frame !== null && kzr.frame >= waiter.frame)) {
        runToWaiters.splice(i, 1);
        waiter.resolve(kzr.frame);
      }
    }
  }

  // A failure: said in the page's notice, on the console and in kzr.state and kzr.problem.
  function fail(text) {
    if (kzr.state === 'failed' || kzr.state === 'exited') return;
    kzr.state = 'failed';
    kzr.problem = text;
    document.getElementById('start').hidden = true;
    const shown = document.getElementById('problem');
    shown.textContent = text;
    shown.hidden = false;
    console.error(text);
    settleRunTo();
  }

  // The show goes on without sound: a short notice says so (the reason goes to the console).
  function silent(reason) {
    const kNote = 'no sound in this browser';
    console.warn(`${kNote}: ${reason}`);
    const note = document.getElementById('quiet');
    note.textContent = kNote;
    note.hidden = false;
  }

  // The screen: the latest picture the program published, through its palette.
  function draw(force) {
    const sequence = words[word(host.screenSequence)];
    if (sequence === drawnSequence && !force) return;
    const frame = words[word(host.frame)];
    drawnSequence = sequence;
    for (let i = 0, at = host.palette; i < kPaletteEntries; i++, at += 4) {
      colours[i] = (0xff000000 | (bytes[at + 2] << 16) | (bytes[at + 1] << 8) | bytes[at]) >>> 0;
    }
    const pixels = host.pixels;
    for (let i = 0; i < kPixelCount; i++) imageWords[i] = colours[bytes[pixels + i]];
    context2d.putImageData(image, 0, 0);
    if (kzr.frame === null && frame >= 0) performance.mark('kzr-first-picture');  // for the benchmarks
    kzr.frame = frame >= 0 ? frame : null;
  }

  function animationFrame() {
    draw(false);
    if (!virtualClock) words[word(host.vblanks)]++;
    wakeProgram();
    settleRunTo();
    requestAnimationFrame(animationFrame);
  }

  // Input, once the program runs.
  function send(kind, a, b, c) {
    if (!started || kzr.state === 'exited') return;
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

  function screenPosition(event) {
    const box = canvas.getBoundingClientRect();
    const x = Math.floor(((event.clientX - box.left) * kScreenWidth) / box.width);
    const y = Math.floor(((event.clientY - box.top) * kScreenHeight) / box.height);
    return [Math.min(Math.max(x, 0), kScreenWidth - 1), Math.min(Math.max(y, 0), kScreenHeight - 1)];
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

  function listen() {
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
        const [x, y] = screenPosition(event);
        send(kEvent.button, down, x, y);
      });
    }
  }

  function visibilityChanged() {
    const visible = document.visibilityState !== 'hidden' ? 1 : 0;
    if (!host) return;
    setWord(host.visible, visible);
    send(kEvent.activate, visible, 0, 0);
    if (!visible && !virtualClock) {
      // No animation frames while hidden: let a wait for the blank return.
      words[word(host.vblanks)]++;
      wakeProgram();
    }
  }

  function begin() {
    if (started || kzr.state === 'failed') return;
    document.getElementById('start').hidden = true;
    setWord(host.audioReady, audio ? 1 : 0);
    setWord(host.visible, document.visibilityState !== 'hidden' ? 1 : 0);
    started = true;
    listen();
    kzr.state = 'running';
    setWord(host.start, 1);
  }

  // The start prompt: a focused button, which a click, a tap, Enter or Space presses.
  function askForClick() {
    if (started || kzr.state === 'failed') return;
    kzr.state = 'waiting';
    const prompt = document.getElementById('start');
    const touch = window.matchMedia && window.matchMedia('(pointer: coarse)').matches;
    prompt.firstElementChild.textContent = touch ? 'tap to start' : 'click to start';
    prompt.hidden = false;
    prompt.focus();
  }

  // Whether the browser says it refuses sound until a person acts; where it cannot say, it may.
  function soundRefused() {
    return !navigator.getAutoplayPolicy || navigator.getAutoplayPolicy('audiocontext') !== 'allowed';
  }

  // The show starts the moment the context runs and its output keeps pace, by
  // itself or after the click asked for where the browser refuses sound.
  function startWithSound() {
    const startShow = () => soundSteady().then(begin);
    audio.addEventListener('statechange', () => {
      if (audio.state === 'running') startShow();
    });
    if (audio.state === 'running') {
      startShow();
      return;
    }
    audio.resume().catch(() => {});
    setTimeout(() => { if (soundRefused()) askForClick(); }, kAutoplayWaitMs);
    setTimeout(askForClick, kContextStartLimitMs);
    // The press that allows sound (a click, a tap, Enter or Space on the
    // prompt) is the page's: it never reaches the show, which starts once the
    // sound runs (a context may take a second or two). The keys are taken at
    // keydown, since not every engine presses a button by a driven key.
    const notice = document.getElementById('start');
    const press = (event) => {
      if (event.type === 'keydown' && !kStartKeys.has(event.code)) return;
      event.preventDefault();
      event.stopPropagation();
      notice.removeEventListener('click', press);
      notice.removeEventListener('keydown', press);
      notice.hidden = true;
      audio.resume().then(startShow, begin);
    };
    notice.addEventListener('click', press);
    notice.addEventListener('keydown', press);
  }

  // The worklet where it loads; where it does not, the same output on this thread.
  async function connectSound() {
    let worklet = Boolean(audio.audioWorklet);
    try {
      await workletLoaded;
    } catch (error) {
      console.warn(`the sound worklet did not load (${error}): the sound plays on the page's thread`);
      worklet = false;
    }
    ({ record, counts, move: moveSound, steady: soundSteady, stopped: soundStopped } =
      window.kzrSound.connect(audio, host, host.memory, recording, worklet));
  }

  // What the program shares, in the order of its layout table.
  const kFieldNames = [
    'start', 'audioReady', 'visible', 'virtualClock', 'vblanks', 'eventHead', 'boxOpen', 'eventTail',
    'screenSequence', 'frame', 'pixels', 'palette', 'events', 'eventSlots', 'ringWritten', 'ringRead',
    'musicPlaying', 'ring', 'ringFrames',
  ];

  // Called by the program (on this thread) with its memory and the layout of what it shares.
  async function attach(memory, layout) {
    try {
      host = { memory };
      kFieldNames.forEach((name, i) => { host[name] = layout[i]; });
      words = new Int32Array(memory);
      bytes = new Uint8Array(memory);
      setWord(host.virtualClock, virtualClock ? 1 : 0);
      words[word(host.ringWritten)] = ringStart;
      words[word(host.ringRead)] = ringStart;
      allowBlanks(0);
      requestAnimationFrame(animationFrame);
      if (audio) await connectSound();
      if (audio) startWithSound();
      else begin();
    } catch (error) {
      fail(`The page could not start the intro: ${error}`);
    }
  }

  function exited(code) {
    draw(true);
    kzr.exitCode = code;
    kzr.state = 'exited';
    settleRunTo();
    document.getElementById('again').hidden = false;
  }

  function messageBox(text, caption) {
    console.error(`${caption}: ${text.replace(/\n$/, '')}`);
    const box = document.getElementById('box');
    box.querySelector('h2').textContent = caption;
    box.querySelector('p').textContent = text;
    box.hidden = false;
    box.querySelector('button').onclick = () => {
      box.hidden = true;
      setWord(host.boxOpen, 0);
    };
  }

  function beep() {
    if (!audio) return;
    const kBeepHz = 880;
    const kBeepSeconds = 0.12;
    const kBeepGain = 0.1;
    const tone = audio.createOscillator();
    const gain = audio.createGain();
    tone.frequency.value = kBeepHz;
    gain.gain.value = kBeepGain;
    tone.connect(gain).connect(audio.destination);
    tone.start();
    tone.stop(audio.currentTime + kBeepSeconds);
  }

  window.kzrHost = {
    attach, exited, messageBox, beep,
    title(text) { document.title = text; },
    cursor(visible) { canvas.style.cursor = visible ? 'default' : 'none'; },
    // The program gives the browser its turn: the sound it has made meanwhile goes to the worklet.
    turn() { if (moveSound) moveSound(); },
    // The program stopped its sound output.
    soundStopped() { if (soundStopped) soundStopped(); },
    rest,
  };

  function load() {
    if (window.kzrPageProblem) {
      fail(window.kzrPageProblem);  // a script of the page's did not load
      return;
    }
    if (typeof WebAssembly !== 'object') {
      fail('This browser does not run WebAssembly, which the intro needs.');
      return;
    }
    window.addEventListener('error', (event) => fail(`The intro stopped: ${event.message || event.error}`));
    window.addEventListener('unhandledrejection', (event) => fail(`The intro stopped: ${event.reason}`));
    document.addEventListener('visibilitychange', visibilityChanged);
    document.getElementById('full').addEventListener('click', (event) => {
      event.currentTarget.blur();
      toggleFullScreen();
    });
    document.addEventListener('fullscreenchange', () => {
      if (!document.fullscreenElement && navigator.keyboard && navigator.keyboard.unlock) navigator.keyboard.unlock();
    });
    try {
      if (!window.AudioContext) throw new Error('this browser has no Web Audio');
      audio = new AudioContext({ sampleRate: kSampleRate, latencyHint: 'interactive' });
      workletLoaded = window.kzrSound.load(audio, build.worklet);
    } catch (error) {
      silent(error.message || error);
      audio = null;
    }
    window.Module = {
      ...build.module,
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
      onAbort: (what) => fail(`The intro's program could not run: ${what}`),
    };
    const script = document.createElement('script');
    script.src = build.program;
    script.onerror = () => fail(`The intro's program (${build.program}) could not be loaded.`);
    document.body.appendChild(script);
  }

  try {
    load();
  } catch (error) {
    fail(`The page could not start the intro: ${error}`);
  }
})();
