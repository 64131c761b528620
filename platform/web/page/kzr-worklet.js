// The sound output: plays the frames the page sends (16-bit stereo at the
// context's 44100 Hz, in the order sent, each message saying whether the music
// plays; a message with `drop` throws away all that is queued and is answered
// with a report that says so), silence when
// none are queued, and reports to the page, every kReportFrames
// (kRecordReportFrames where the page records, so that its recording is at
// most about 12 ms behind what was played), how many frames it has played and
// how many it took from the queue (played or dropped), how many frames of
// silence it played while the music played, and, where the page records, what
// it played, read back from its own output arrays.
//
// The same queue plays in the audio worklet (this file as its module) and,
// where the context has no audioWorklet (a page that is not a secure context),
// in a ScriptProcessorNode on the page (this file as a page script).
const kReportFrames = 2048;
const kRecordReportFrames = 512;

class KzrOutputQueue {
  // `report(message, transfer)` takes each report.
  constructor(recording, report) {
    this.recording = recording;  // the page keeps what is played
    this.report = report;
    this.reportFrames = recording ? kRecordReportFrames : kReportFrames;
    this.frames = 0;       // frames played
    this.queue = [];       // Int16Array chunks of interleaved frames
    this.offset = 0;       // frames of the first chunk already played
    this.playing = false;  // the music plays, as the page says with each message
    this.taken = 0;
    this.silent = 0;
    this.played = new Int16Array(this.reportFrames * 2);
    this.kept = 0;
  }

  receive(message) {
    if (message.drop) {
      this.drop();
      this.report({ dropped: true }, []);
    }
    if (message.frames.length) this.queue.push(message.frames);
    this.playing = message.playing;
  }

  drop() {
    for (const chunk of this.queue) this.taken += chunk.length / 2;
    this.taken -= this.offset;
    this.queue = [];
    this.offset = 0;
  }

  // Fills the two channels' arrays.
  fill(left, right) {
    const frames = left.length;
    let filled = 0;
    while (filled < frames && this.queue.length) {
      const chunk = this.queue[0];
      const count = Math.min(frames - filled, chunk.length / 2 - this.offset);
      for (let i = 0; i < count; i++) {
        left[filled + i] = chunk[2 * (this.offset + i)] / 32768;
        right[filled + i] = chunk[2 * (this.offset + i) + 1] / 32768;
      }
      filled += count;
      this.offset += count;
      if (this.offset * 2 === chunk.length) {
        this.queue.shift();
        this.offset = 0;
      }
    }
    left.fill(0, filled);
    right.fill(0, filled);
    this.taken += filled;
    this.frames += frames;
    if (filled < frames && this.playing) this.silent += frames - filled;
    this.keep(left, right, frames);
  }

  keep(left, right, frames) {
    for (let i = 0; i < frames; i++) {
      if (this.recording) {
        this.played[2 * this.kept] = kzrSample(left[i]);
        this.played[2 * this.kept + 1] = kzrSample(right[i]);
      }
      if (++this.kept === this.reportFrames) this.sendReport();
    }
  }

  sendReport() {
    const report = { frames: this.frames, taken: this.taken, silent: this.silent };
    if (this.recording) {
      report.played = this.played;
      this.report(report, [this.played.buffer]);
      this.played = new Int16Array(this.reportFrames * 2);
    } else {
      this.report(report, []);
    }
    this.kept = 0;
  }
}

function kzrSample(value) {
  return Math.max(-32768, Math.min(32767, Math.round(value * 32768)));
}

if (typeof registerProcessor === 'function') {
  registerProcessor('kzr-output', class extends AudioWorkletProcessor {
    constructor(options) {
      super();
      this.output = new KzrOutputQueue(options.processorOptions.recording,
        (report, transfer) => this.port.postMessage(report, transfer));
      this.port.onmessage = (event) => this.output.receive(event.data);
    }

    process(inputs, outputs) {
      this.output.fill(outputs[0][0], outputs[0][1]);
      return true;
    }
  });
}
