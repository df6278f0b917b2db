// Runs in every tab page of the platform: marks the page as shown by the desktop shell and
// reports its title to the host.
(function () {
  'use strict';
  if (window.__ZV_APP__) {
    return;
  }
  Object.defineProperty(window, '__ZV_APP__', { value: true });
  function send(message) {
    if (window.ipc) {
      window.ipc.postMessage(JSON.stringify(message));
    }
  }
  function reportTitle() {
    send({ command: 'title_changed', title: document.title });
  }
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', reportTitle);
  } else {
    reportTitle();
  }
})();
