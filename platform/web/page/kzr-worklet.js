// The sound output: plays the frames the program's host writes into the ring
// in the program's memory (16-bit stereo at the context's 44100 Hz), silence
// when the ring is empty, wakes the host's feeder each time it takes frames,
// and, where the page records, keeps what it played, read back from its own
// output arrays, for the page's kzr.pcm(). The ring's counters are 32-bit
// words that wrap: only their differences are used.
class KzrOutput extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const o = options.processorOptions;
    this.words = new Int32Array(o.memory);
    this.samples = new Int16Array(o.memory);
    this.written = o.ringWritten >> 2;
    this.read = o.ringRead >> 2;
    this.playing = o.musicPlaying >> 2;
    this.ring = o.ring >> 1;
    this.ringMask = o.ringFrames - 1;
    this.record = o.record ? new Int16Array(o.record) : null;
    this.recordFrames = o.recordFrames;
    this.counts = new Int32Array(o.counts);  // [0] frames kept, [1] frames of silence while the music played
  }

  process(inputs, outputs) {
    const left = outputs[0][0];
    const right = outputs[0][1];
    const frames = left.length;
    // Read before the ring: the host sets it only after writing the music's
    // first frames, so a short ring seen with it set is a real shortfall.
    const playing = Atomics.load(this.words, this.playing);
    const read = Atomics.load(this.words, this.read);
    const available = (Atomics.load(this.words, this.written) - read) | 0;
    const taken = Math.min(available, frames);
    for (let i = 0; i < taken; i++) {
      const at = this.ring + 2 * ((read + i) & this.ringMask);
      left[i] = this.samples[at] / 32768;
      right[i] = this.samples[at + 1] / 32768;
    }
    left.fill(0, taken);
    right.fill(0, taken);
    Atomics.store(this.words, this.read, (read + taken) | 0);
    Atomics.notify(this.words, this.read);
    if (taken < frames && playing) Atomics.add(this.counts, 1, frames - taken);
    if (this.record) this.keep(left, right, frames);
    return true;
  }

  keep(left, right, frames) {
    const kept = this.counts[0];
    const count = Math.min(frames, this.recordFrames - kept);
    for (let i = 0; i < count; i++) {
      this.record[2 * (kept + i)] = sample(left[i]);
      this.record[2 * (kept + i) + 1] = sample(right[i]);
    }
    Atomics.store(this.counts, 0, kept + count);
  }
}

function sample(value) {
  return Math.max(-32768, Math.min(32767, Math.round(value * 32768)));
}

registerProcessor('kzr-output', KzrOutput);
