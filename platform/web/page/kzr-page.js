// The page around the program (kzr.js, or what the self-contained file holds,
// in window.kzrBuild): the start (the moment the sound context runs; a click
// that the show never sees is asked for only while the browser refuses
// sound), the animation frames and the vertical blanks, the page's
// visibility, message boxes, the beep, the end, and every failure said in the
// page. Its parts: kzr-program.js (the program's memory and turns),
// kzr-screen.js, kzr-input.js, kzr-sound.js and kzr-interface.js (window.kzr).
(function () {
  'use strict';

  const kSampleRate = 44100;
  const kAutoplayWaitMs = 300;     // how long a context may take to start by itself before a click is asked for
  const kContextStartLimitMs = 10000;  // where sound is allowed, how long a context may take before a click is asked for

  // Without kzr-interface.js there is no window.kzr but the page's HTML's, which says what did not load.
  if (window.kzrPageProblem && !window.kzrInterface) return;

  const build = window.kzrBuild || { program: 'kzr.js', worklet: 'kzr-worklet.js' };
  const face = window.kzrInterface;
  const kzr = face.kzr;
  const virtualClock = face.virtualClock;
  const program = window.kzrProgram;
  const input = window.kzrInput;
  const canvas = document.getElementById('screen');
  let screen = null;

  let started = false;
  let audio = null;
  let workletLoaded = null;
  let moveSound = null;   // moves what the ring holds to the worklet
  let soundStopped = null;  // drops what is queued for the output
  let soundSteady = null; // settles once the sound output keeps pace
  window.kzr = kzr;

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
    face.settleRunTo();
  }

  // The show goes on without sound: a short notice says so (the reason goes to the console).
  function silent(reason) {
    const kNote = 'no sound in this browser';
    console.warn(`${kNote}: ${reason}`);
    const note = document.getElementById('quiet');
    note.textContent = kNote;
    note.hidden = false;
  }

  function draw(force) {
    const frame = screen.draw(force);
    if (frame === null) return;
    if (kzr.frame === null && frame >= 0) performance.mark('kzr-first-picture');  // for the benchmarks
    kzr.frame = frame >= 0 ? frame : null;
  }

  function animationFrame() {
    const { host, words, word } = program;
    draw(false);
    if (!virtualClock) words[word(host.vblanks)]++;
    program.wake(true);
    face.settleRunTo();
    requestAnimationFrame(animationFrame);
  }

  function visibilityChanged() {
    const visible = document.visibilityState !== 'hidden' ? 1 : 0;
    const { host, words, word } = program;
    if (!host) return;
    program.setWord(host.visible, visible);
    input.activate(visible);
    if (!visible && !virtualClock) {
      // No animation frames while hidden: let a wait for the blank return.
      words[word(host.vblanks)]++;
      program.wake();
    }
  }

  function begin() {
    if (started || kzr.state === 'failed') return;
    const host = program.host;
    document.getElementById('start').hidden = true;
    program.setWord(host.audioReady, audio ? 1 : 0);
    program.setWord(host.visible, document.visibilityState !== 'hidden' ? 1 : 0);
    started = true;
    input.start(canvas);
    kzr.state = 'running';
    program.setWord(host.start, 1);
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
      if (event.type === 'keydown' && !input.isStartKey(event)) return;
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
    // Shown, the animation frames end the program's turns; hidden, the
    // browser may hold its timers to one a second or less often, so the
    // output's reports, which it does not hold, let the program refill the ring.
    const moved = () => { if (document.visibilityState === 'hidden') program.wake(); };
    const sound = window.kzrSound.connect(audio, program.host, program.host.memory, face.recording, worklet, moved);
    ({ move: moveSound, steady: soundSteady, stopped: soundStopped } = sound);
    face.playing(sound);
  }

  // Called by the program (on this thread) with its memory and the layout of what it shares.
  async function attach(memory, layout) {
    try {
      program.attach(memory, layout);
      const { host, words, word } = program;
      program.setWord(host.virtualClock, virtualClock ? 1 : 0);
      words[word(host.ringWritten)] = face.ringStart;
      words[word(host.ringRead)] = face.ringStart;
      face.allowBlanks(0);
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
    input.stop();
    kzr.exitCode = code;
    kzr.state = 'exited';
    face.settleRunTo();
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
      program.setWord(program.host.boxOpen, 0);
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
    key: (code, name, virtualKey) => input.learnKey(code, name, virtualKey),
    title(text) { document.title = text; },
    cursor(visible) { canvas.style.cursor = visible ? 'default' : 'none'; },
    // The program gives the browser its turn: the sound it has made meanwhile goes to the worklet.
    turn() { if (moveSound) moveSound(); },
    // The program stopped its sound output; it waits until the output has dropped what it held.
    soundStopped() {
      const { host, words, word } = program;
      const acted = () => program.setWord(host.outputDrops, words[word(host.outputDrops)] + 1);
      if (soundStopped) soundStopped().then(acted);
      else acted();
    },
    rest: (ms) => program.rest(ms),
  };

  function load() {
    if (window.kzrPageProblem) {
      fail(window.kzrPageProblem);  // a script of the page's did not load
      return;
    }
    screen = window.kzrScreen.create(canvas);
    face.showing(screen.image);
    if (typeof WebAssembly !== 'object') {
      fail('This browser does not run WebAssembly, which the intro needs.');
      return;
    }
    window.addEventListener('error', (event) => fail(`The intro stopped: ${event.message || event.error}`));
    window.addEventListener('unhandledrejection', (event) => fail(`The intro stopped: ${event.reason}`));
    document.addEventListener('visibilitychange', visibilityChanged);
    input.watchFullScreen(document.getElementById('full'));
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
