// The chrome page's script: builds the home page from the catalogue and reports readiness.
const App = {
  init() {
    const cards = document.getElementById('service-cards');
    for (const service of ZV_CONFIG.services) {
      const card = document.createElement('button');
      card.className = 'card';
      card.textContent = service.title;
      card.dataset.url = service.url;
      card.dataset.name = service.label;
      cards.appendChild(card);
    }
    IPC.send('chrome_ready');
  },
};

const IPC = {
  send(command, payload) {
    const message = payload === undefined ? { command } : { command, payload };
    if (window.ipc) {
      window.ipc.postMessage(JSON.stringify(message));
    }
  },
};

App.init();
