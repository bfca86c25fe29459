'use strict';
// What the Chromium suites share: waiting with a bound, and loopback ports.

const net = require('node:net');

const uyu = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls `kosul` until it gives a true value; fails with `ne` after a generous while.
async function bekle(kosul, ne, sure = 20000) {
  const son = Date.now() + sure;
  for (;;) {
    const deger = await kosul();
    if (deger) return deger;
    if (Date.now() > son) throw new Error(`beklenen olmadı: ${ne}`);
    await uyu(50);
  }
}

// A port on 127.0.0.1 that was free a moment ago.
function bosPort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// True when a connection to 127.0.0.1:port is accepted now.
function baglanirMi(port) {
  return new Promise((resolve) => {
    const soket = net.connect(port, '127.0.0.1');
    soket.once('connect', () => { soket.destroy(); resolve(true); });
    soket.once('error', () => resolve(false));
  });
}

module.exports = { uyu, bekle, bosPort, baglanirMi };
