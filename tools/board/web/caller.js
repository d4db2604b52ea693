// A caller's terminal: 80x25 as the door draws, its bytes over a websocket to the board.
(function () {
  'use strict';

  const COLS = 80;
  const ROWS = 25;
  // The PC's sixteen colours, as the door's callers know them.
  const PC_COLOURS = {
    black: '#000000', red: '#aa0000', green: '#00aa00', yellow: '#aa5500',
    blue: '#0000aa', magenta: '#aa00aa', cyan: '#00aaaa', white: '#aaaaaa',
    brightBlack: '#555555', brightRed: '#ff5555', brightGreen: '#55ff55',
    brightYellow: '#ffff55', brightBlue: '#5555ff', brightMagenta: '#ff55ff',
    brightCyan: '#55ffff', brightWhite: '#ffffff',
    background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa',
  };

  const status = document.getElementById('status');
  const term = new Terminal({
    cols: COLS,
    rows: ROWS,
    scrollback: 0,
    // Fonts with the box lines, shades and blocks of CP437 art.
    fontFamily: '"DejaVu Sans Mono", "Liberation Mono", Menlo, Consolas, monospace',
    fontSize: 16,
    theme: PC_COLOURS,
    cursorBlink: true,
  });
  const fit = new FitAddon.FitAddon();
  term.loadAddon(fit);
  term.open(document.getElementById('terminal'));

  // The screen stays 80x25: the window's size only picks the font's.
  function fitFont() {
    for (let size = 32; size >= 8; size--) {
      term.options.fontSize = size;
      const room = fit.proposeDimensions();
      if (room && room.cols >= COLS && room.rows >= ROWS) break;
    }
    term.resize(COLS, ROWS);
  }
  fitFont();
  window.addEventListener('resize', fitFont);

  // Next to the page, so a proxy that publishes it under a path of its own needs no change.
  const url = new URL('line', window.location.href);
  url.protocol = window.location.protocol === 'https:' ? 'wss:' : 'ws:';
  const socket = new WebSocket(url.href, 'yarnloom-line');
  socket.binaryType = 'arraybuffer';
  const encoder = new TextEncoder();

  function send(text) {
    if (socket.readyState === WebSocket.OPEN) socket.send(encoder.encode(text));
  }

  socket.onopen = function () {
    status.textContent = 'Connected to the board.';
    term.focus();
  };
  socket.onmessage = function (event) {
    term.write(new Uint8Array(event.data));
  };
  socket.onclose = function () {
    status.textContent = 'The call has ended. Reload the page to call again.';
    term.options.cursorBlink = false;
  };
  term.onData(send);

  // For the page's tests and measurements.
  window.loom = { term: term, send: send, socket: socket };
})();
