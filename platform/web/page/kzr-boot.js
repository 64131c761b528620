// Picks the page's build. Where the page is cross-origin isolated and has
// shared memory it runs the threaded build; where it is not isolated but our
// service worker can make it so (a secure context with service workers) the
// worker is registered and the page reloads once; everywhere else (a file,
// plain http, a browser that gives pages no shared memory, a worker that did
// not start or did not isolate) it runs the one-thread build at once.
(function () {
  'use strict';

  const kReloadedKey = 'kzr-isolation-reload';

  function session(action) {
    try {
      return action(window.sessionStorage);
    } catch (error) {
      return null;  // no storage here (an opaque origin): there is nothing to remember
    }
  }

  function run(build, scripts) {
    window.kzrBuild = build;
    for (const name of scripts) {
      const script = document.createElement('script');
      script.src = name;
      script.async = false;  // in order
      document.body.appendChild(script);
    }
  }

  // What kzr-page.js reads: the program's script, the sound's worklet and, for
  // the one-thread build, how the sound reaches it (kzr-port-sound.js).
  function threaded() {
    run({ program: 'kzr.js', worklet: 'kzr-worklet.js' }, ['kzr-page.js']);
  }

  function oneThread() {
    const connectSound = (...args) => window.kzrPortSound(...args);
    run({ program: 'kzr-one-thread.js', worklet: 'kzr-port-worklet.js', connectSound },
        ['kzr-port-sound.js', 'kzr-page.js']);
  }

  if (typeof WebAssembly !== 'object') {
    const notice = document.getElementById('problem');
    notice.textContent = 'This browser does not run WebAssembly, which the intro needs.';
    notice.hidden = false;
    console.error(notice.textContent);
    window.kzr = { state: 'failed', problem: notice.textContent, exitCode: null, frame: null };
    return;
  }
  if (window.crossOriginIsolated && typeof SharedArrayBuffer === 'function') {
    session((storage) => storage.removeItem(kReloadedKey));
    threaded();
    return;
  }
  const workerMayIsolate = !window.crossOriginIsolated && 'serviceWorker' in navigator && window.isSecureContext &&
      session((storage) => storage.getItem(kReloadedKey)) === null && session(() => true);
  if (!workerMayIsolate) {
    oneThread();
    return;
  }
  navigator.serviceWorker.register('kzr-sw.js').then(() => navigator.serviceWorker.ready).then(() => {
    session((storage) => storage.setItem(kReloadedKey, '1'));
    location.reload();
  }).catch(oneThread);
})();
