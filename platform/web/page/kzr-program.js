// The program's side of the page: the views of its memory, the words it
// shares (in the order of its layout table), and its browser turns.
window.kzrProgram = (function () {
  'use strict';

  // What the program shares, in the order of its layout table.
  const kFieldNames = [
    'start', 'audioReady', 'visible', 'virtualClock', 'vblanks', 'eventHead', 'boxOpen', 'eventTail',
    'screenSequence', 'frame', 'pixels', 'palette', 'events', 'eventSlots', 'ringWritten', 'ringRead',
    'musicPlaying', 'ring', 'ringFrames', 'outputDrops',
  ];

  const program = {
    host: null,    // addresses in the program's memory, from kzrHost.attach
    words: null,   // Int32Array over the program's memory
    bytes: null,   // Uint8Array over it
    attach, word, setWord, rest, wake,
  };

  function attach(memory, layout) {
    program.host = { memory };
    kFieldNames.forEach((name, i) => { program.host[name] = layout[i]; });
    program.words = new Int32Array(memory);
    program.bytes = new Uint8Array(memory);
  }

  function word(address) { return address >> 2; }

  // The program's browser turn (kzrHost.rest): it lasts until its
  // deadline, or until the page changes a word the program waits on, or its
  // animation frame has run. The animation frame ends it at once (the program
  // goes on as soon as the frame's callback returns, which costs the browser
  // no task of its own each frame); any other change ends it after the page's
  // work of the moment, from a message. A turn shorter than 4 ms sets its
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
  let turns = 0;        // turns begun, so that a turn's 'begin' that comes after it ended is ignored
  turnChannel.port1.onmessage = (event) => {
    if (!turnEnd) return;
    if (event.data === 'wake') endTurn();
    else if (event.data === turns) turnTimer = setTimeout(endTurn, Math.ceil(turnMs));
  };
  function rest(ms) {
    return new Promise((resolve) => {
      turnEnd = resolve;
      turnMs = ms;
      turns++;
      if (ms < kNestedTimerMs) turnChannel.port2.postMessage(turns);
      else turnTimer = setTimeout(endTurn, Math.ceil(ms));
    });
  }
  // `now`: from the animation frame, which ends the turn at once.
  function wake(now) {
    if (now) endTurn();
    else if (turnEnd) turnChannel.port2.postMessage('wake');
  }

  // Sets a word the program may wait on, and wakes the program.
  function setWord(address, value) {
    program.words[word(address)] = value;
    wake();
  }

  return program;
})();
