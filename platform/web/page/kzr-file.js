// The self-contained page: the program's script, its wasm and the sound's
// worklet are held in the page itself (by make-one-file), and
// given to kzr-page.js from memory, so that nothing is fetched from anywhere.
(function () {
  'use strict';

  const held = (id) => document.getElementById(id).textContent;
  const scriptUrl = (text) => URL.createObjectURL(new Blob([text], { type: 'text/javascript' }));
  // A worklet's module is fetched in CORS mode, which a blob URL of a file's
  // page (an opaque origin) fails; a data URL is read, not fetched, anywhere.
  const moduleUrl = (text) => `data:text/javascript;base64,${btoa(text)}`;
  const wasm = atob(held('kzr-wasm'));
  const wasmBinary = new Uint8Array(wasm.length);
  for (let i = 0; i < wasm.length; i++) wasmBinary[i] = wasm.charCodeAt(i);

  window.kzrBuild = {
    program: scriptUrl(held('kzr-program')),
    worklet: moduleUrl(held('kzr-worklet-source')),
    module: { wasmBinary },
  };
})();
