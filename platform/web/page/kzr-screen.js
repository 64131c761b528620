// The screen: the latest picture the program published, through its palette,
// drawn on the canvas at 640x480 (the style sheet scales it).
window.kzrScreen = (function () {
  'use strict';

  const kScreenWidth = 640;
  const kScreenHeight = 480;
  const kPaletteEntries = 256;
  const kPixelCount = kScreenWidth * kScreenHeight;
  const program = window.kzrProgram;

  function create(canvas) {
    const context2d = canvas.getContext('2d');
    const image = context2d.createImageData(kScreenWidth, kScreenHeight);
    const imageWords = new Uint32Array(image.data.buffer);
    const colours = new Uint32Array(kPaletteEntries);
    let drawnSequence = -1;

    // Draws the latest picture if it is new (or `force`): returns its frame
    // number (-1 before the first frame), or null if nothing was drawn.
    function draw(force) {
      const { host, words, bytes, word } = program;
      const sequence = words[word(host.screenSequence)];
      if (sequence === drawnSequence && !force) return null;
      const frame = words[word(host.frame)];
      drawnSequence = sequence;
      for (let i = 0, at = host.palette; i < kPaletteEntries; i++, at += 4) {
        colours[i] = (0xff000000 | (bytes[at + 2] << 16) | (bytes[at + 1] << 8) | bytes[at]) >>> 0;
      }
      const pixels = host.pixels;
      for (let i = 0; i < kPixelCount; i++) imageWords[i] = colours[bytes[pixels + i]];
      context2d.putImageData(image, 0, 0);
      return frame;
    }

    return { image, draw };
  }

  return { width: kScreenWidth, height: kScreenHeight, create };
})();
