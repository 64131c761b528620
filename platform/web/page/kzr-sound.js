// The page's sound: the program's host fills the ring in its memory, which the
// worklet cannot see. The output is the audio worklet of kzr-worklet.js or,
// where the context has none (a page that is not a secure context) or its
// module does not load, the same queue (KzrOutputQueue) played by a
// ScriptProcessorNode on this thread, fed by the same messages. When the host
// stops the sound, what is queued for the output is dropped, and so is what
// the ring still holds.
//
// At each of the output's reports this thread moves what the ring holds to
// the output's port, keeping there at most as many frames ahead of what it has
// taken as the ring holds: an engine's largest bursts, and its catch-up after
// a stall of its own, are taken with no message between them, and so is all
// that is played while the main thread is busy, so the output must already
// hold them. The program also has it moved at each of the browser's turns, so
// that the music's first frames go at once rather than at the next report.
// With ?record it keeps what the output played for kzr.pcm().
//
// The show waits until the output takes frames at about the real-time rate
// (`steady`): an engine may take a few quanta as it starts and then none for
// a second before it catches up at once (WebKit does), and a catch-up takes no
// message, so music sent before it would start late and could run dry in it.
window.kzrSound = (function () {
  'use strict';

  const kSampleRate = 44100;
  const kRecordSeconds = 120;  // kzr.pcm() keeps at most this much
  const kSteadySpanMs = 100;   // the output is steady once it has kept near the real-time rate this long
  const kSteadyRates = [0.5, 2];  // how near: the frames it took over the span, as a share of the real-time rate
  const kSteadyLimitMs = 3000;  // the show starts after this even if the output never settles
  const kScriptFrames = 2048;  // a ScriptProcessorNode's buffer: about 46 ms

  // Resolves once the output's code is ready in `audio`.
  function load(audio, workletUrl) {
    return audio.audioWorklet ? audio.audioWorklet.addModule(workletUrl) : Promise.resolve();
  }

  // The output: the worklet's node and port, or a ScriptProcessorNode with a port of the same messages.
  function output(audio, recording, worklet) {
    if (worklet) {
      const node = new AudioWorkletNode(audio, 'kzr-output', {
        numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2], processorOptions: { recording },
      });
      return { node, port: node.port };
    }
    const node = audio.createScriptProcessor(kScriptFrames, 0, 2);
    const port = { onmessage: null };
    const queue = new KzrOutputQueue(recording, (report) => port.onmessage({ data: report }));
    port.postMessage = (message) => queue.receive(message);
    node.onaudioprocess = (event) => {
      queue.fill(event.outputBuffer.getChannelData(0), event.outputBuffer.getChannelData(1));
    };
    return { node, port };
  }

  // `worklet`: the worklet's module has loaded in `audio`. `moved()` is told
  // each time frames leave the ring, which makes room for the program.
  function connect(audio, host, memory, recording, worklet, moved) {
    const words = new Int32Array(memory);
    const samples = new Int16Array(memory);
    const record = recording ? new Int16Array(kRecordSeconds * kSampleRate * 2) : null;
    const counts = new Int32Array(2);  // [0] frames kept, [1] frames of silence while the music played
    const { node, port } = output(audio, recording, worklet);
    let sent = 0;         // frames sent to the worklet
    let taken = 0;        // frames it has taken
    let playing = false;  // the music plays, as the program's host says
    let settled = null;   // resolves `steady`
    const steadyPromise = new Promise((resolve) => { settled = resolve; });
    let anchor = null;    // {at, frames}: the report the output's rate is measured from

    function move() {
      const nowPlaying = words[host.musicPlaying >> 2] !== 0;
      const read = words[host.ringRead >> 2];
      const available = (words[host.ringWritten >> 2] - read) | 0;
      const count = Math.max(0, Math.min(available, host.ringFrames - (sent - taken)));
      if (count === 0 && nowPlaying === playing) return;
      playing = nowPlaying;
      const frames = new Int16Array(count * 2);
      for (let i = 0; i < count; i++) {
        const at = (host.ring >> 1) + 2 * ((read + i) & (host.ringFrames - 1));
        frames[2 * i] = samples[at];
        frames[2 * i + 1] = samples[at + 1];
      }
      port.postMessage({ frames, playing }, [frames.buffer]);
      sent += count;
      words[host.ringRead >> 2] = (read + count) | 0;
      if (count) moved();
    }

    // Whether the output has kept near the real-time rate since the anchor, once the span has passed.
    function judgeRate(frames) {
      const now = performance.now();
      if (!anchor) {
        anchor = { at: now, frames };
        return;
      }
      if (now - anchor.at < kSteadySpanMs) return;
      const rate = (frames - anchor.frames) / (((now - anchor.at) * kSampleRate) / 1000);
      if (rate >= kSteadyRates[0] && rate <= kSteadyRates[1]) settled();
      anchor = { at: now, frames };
    }

    const drops = [];     // resolves each stop's promise once the output has dropped what it held
    port.onmessage = (event) => {
      const report = event.data;
      if (report.dropped) {
        drops.shift()();
        return;
      }
      taken = report.taken;
      if (record) {
        const kept = counts[0];
        const count = Math.min(report.played.length / 2, record.length / 2 - kept);
        record.set(report.played.subarray(0, 2 * count), 2 * kept);
        counts[0] = kept + count;
      }
      counts[1] = report.silent;
      judgeRate(report.frames);
      move();
    };
    node.connect(audio.destination);

    // A promise that settles once the output is steady, or kSteadyLimitMs after the first ask.
    function steady() {
      setTimeout(settled, kSteadyLimitMs);
      return steadyPromise;
    }
    // The host stopped the sound: nothing queued is played, nor what the ring
    // holds. Resolves once the output has dropped what it held.
    function stopped() {
      words[host.ringRead >> 2] = words[host.ringWritten >> 2];
      playing = false;
      const dropped = new Promise((resolve) => drops.push(resolve));
      port.postMessage({ frames: new Int16Array(0), playing, drop: true });
      taken = sent;
      return dropped;
    }
    return { record, counts, move, steady, stopped };
  }

  return { load, connect };
})();
