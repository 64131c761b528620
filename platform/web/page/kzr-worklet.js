// The sound output: plays the frames the page sends to its port (16-bit stereo
// at the context's 44100 Hz, in the order sent, each message saying whether
// the music plays), silence when none are queued, and reports to the page,
// every kReportFrames (kRecordReportFrames where the page records, so that its
// recording is at most about 12 ms behind what was played), how
// many frames it has played and how many of them it took from the page, how
// many frames of silence it played while the music played, and, where the
// page records, what it played, read back from its own output arrays.
const kReportFrames = 2048;
const kRecordReportFrames = 512;

class KzrOutput extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.recording = options.processorOptions.recording;  // the page keeps what is played
    this.reportFrames = this.recording ? kRecordReportFrames : kReportFrames;
    this.frames = 0;       // frames played
    this.queue = [];       // Int16Array chunks of interleaved frames
    this.offset = 0;       // frames of the first chunk already played
    this.playing = false;  // the music plays, as the page says with each message
    this.taken = 0;
    this.silent = 0;
    this.played = new Int16Array(this.reportFrames * 2);
    this.kept = 0;
    this.port.onmessage = (event) => {
      if (event.data.frames.length) this.queue.push(event.data.frames);
      this.playing = event.data.playing;
    };
  }

  process(inputs, outputs) {
    const left = outputs[0][0];
    const right = outputs[0][1];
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
    return true;
  }

  keep(left, right, frames) {
    for (let i = 0; i < frames; i++) {
      if (this.recording) {
        this.played[2 * this.kept] = sample(left[i]);
        this.played[2 * this.kept + 1] = sample(right[i]);
      }
      if (++this.kept === this.reportFrames) this.report();
    }
  }

  report() {
    const report = { frames: this.frames, taken: this.taken, silent: this.silent };
    if (this.recording) {
      report.played = this.played;
      this.port.postMessage(report, [this.played.buffer]);
      this.played = new Int16Array(this.reportFrames * 2);
    } else {
      this.port.postMessage(report);
    }
    this.kept = 0;
  }
}

function sample(value) {
  return Math.max(-32768, Math.min(32767, Math.round(value * 32768)));
}

registerProcessor('kzr-output', KzrOutput);
