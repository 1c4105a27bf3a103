// VERIX in a web page: the options become a command line, the module runs
// it, and the page is the emulated PC's console, monitor and keyboard.
'use strict';

// The module's file system; its working folder is /.
const kInputFile = '/in.tga';
const kOutputFile = '/out.gif';
// The same files as the command line names them.
const kInputName = 'in.tga';
const kOutputName = 'out.gif';

const kDefaultMode = 2;
const kCannotRun = -1;     // verix_run: the card could not be built
const kGifTrailer = 0x3b;  // the last byte of a whole GIF stream
const kClickKey = 0x20;    // a click on the screen is a key like any other
// The closing beep: 1000 Hz for one tick of the PC's clock.
const kBeepHz = 1000;
const kBeepSeconds = 65536 / 1193182;
const kBeepVolume = 0.05;

const $ = (id) => document.getElementById(id);

// The console pane: a small terminal. It keeps every byte written to it,
// and draws them as a terminal would: the yellow of the fatal banner, the
// cursor saved (ESC 7) and restored (ESC 8) by the progress display, the
// bell.
class TextPane {
  constructor(element, bell) {
    this.element = element;
    this.bell = bell;
    this.clear();
  }

  clear() {
    this.transcript = '';
    this.lines = [[]];
    this.row = 0;
    this.column = 0;
    this.saved = {row: 0, column: 0};
    this.yellow = false;
    this.escape = '';
    this.render();
  }

  // The pane is drawn again once a frame at most: the progress display
  // writes a few bytes a row.
  write(bytes) {
    for (const byte of bytes) {
      const c = String.fromCharCode(byte);
      this.transcript += c;
      this.feed(c);
    }
    if (!this.renderPending) {
      this.renderPending = true;
      requestAnimationFrame(() => this.render());
    }
  }

  // What the same run writes to a file: the text without the escapes.
  plainText() {
    return this.transcript.replace(/\x1b(\[[0-9;]*[A-Za-z]|[78])|\x07/g, '');
  }

  feed(c) {
    if (this.escape !== '') {
      this.escape += c;
      if (this.escape.length === 2 && c !== '[' || this.escape.length > 2 && /[@-~]/.test(c)) {
        this.control(this.escape);
        this.escape = '';
      }
      return;
    }
    switch (c) {
      case '\x1b':
        this.escape = c;
        return;
      case '\n':
        this.row += 1;
        this.column = 0;
        this.lines[this.row] ??= [];
        return;
      case '\r':
        this.column = 0;
        return;
      case '\x07':
        this.bell();
        return;
    }
    const line = this.lines[this.row];
    while (line.length < this.column) line.push({c: ' ', yellow: false});
    line[this.column] = {c, yellow: this.yellow};
    this.column += 1;
  }

  control(sequence) {
    if (sequence === '\x1b7') {
      this.saved = {row: this.row, column: this.column};
    } else if (sequence === '\x1b8') {
      ({row: this.row, column: this.column} = this.saved);
    } else if (sequence.endsWith('m')) {
      this.yellow = sequence.slice(2, -1).split(';').includes('33');
    }
  }

  render() {
    this.renderPending = false;
    const fragment = document.createDocumentFragment();
    this.lines.forEach((line, index) => {
      let run = '';
      let yellow = false;
      const flush = () => {
        if (run === '') return;
        if (yellow) {
          const span = document.createElement('span');
          span.className = 'yellow';
          span.textContent = run;
          fragment.append(span);
        } else {
          fragment.append(run);
        }
        run = '';
      };
      for (const cell of line) {
        if (cell.yellow !== yellow) flush();
        yellow = cell.yellow;
        run += cell.c;
      }
      flush();
      if (index < this.lines.length - 1) fragment.append('\n');
    });
    this.element.replaceChildren(fragment);
    this.element.scrollTop = this.element.scrollHeight;
  }
}

// The byte a key gives, as DOS gave it; null for no key (a modifier alone,
// or a key with Ctrl, Alt or Meta, which stays the browser's).
function keyByte(event) {
  if (event.ctrlKey || event.altKey || event.metaKey) return null;
  const named = {Enter: 13, Escape: 27, Backspace: 8, Tab: 9};
  if (event.key in named) return named[event.key];
  const modifiers = ['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'CapsLock', 'NumLock', 'ScrollLock',
                     'Fn', 'Dead', 'Unidentified'];
  if (modifiers.includes(event.key)) return null;
  if (event.key.length === 1) {
    const code = event.key.charCodeAt(0);
    return code < 0x80 ? code : 0;
  }
  return 0;  // a key without a character
}

// The page as the module sees it (the canvas monitor and the console), and
// as anyone inspecting it does: its state, the last run's status and text.
const page = {
  state: 'loading',
  screen: 'text',
  lastStatus: null,
  keys: [],
  audio: null,
  pane: null,
  startedMs: 0,
  finishedMs: null,

  // The last run's text as it would be in a file.
  plainText() { return this.pane.plainText(); },

  setState(state) {
    this.state = state;
    document.body.dataset.state = state;
  },

  // Called by the module.
  write(bytes) { this.pane.write(bytes); },

  drawPicture(width, height, rgba) {
    const canvas = $('screen');
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    const pixels = new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length);
    canvas.getContext('2d').putImageData(new ImageData(pixels, width, height), 0, 0);
    $('screen-caption').textContent = `The screen: ${width} x ${height}. A key or a click stops VERIX.`;
  },

  screenChanged(graphics) {
    this.screen = graphics ? 'graphics' : 'text';
    const canvas = $('screen');
    if (!graphics) {
      $('screen-caption').textContent =
          `The screen as VERIX left graphics mode: ${canvas.width} x ${canvas.height}.`;
    }
    this.setState('running');
  },

  waitingForKey() {
    this.finishedMs ??= performance.now();
    this.setState('waiting');
    const canvas = $('screen');
    $('screen-caption').textContent = `The finished picture: ${canvas.width} x ${canvas.height}.`;
    $('status').textContent = `The picture is finished after ${seconds(this.finishedMs - this.startedMs)}. ` +
                              'Press a key, or click the screen, to go on.';
  },

  takeKey() { return this.keys.length > 0 ? this.keys.shift() : -1; },

  // The page's turn, after which the module goes on. A visible page paints
  // a frame first, so that the picture and the text appear as they come; a
  // hidden one only takes its events, with no timer to slow it down.
  pause(ms) {
    if (ms > 0) return new Promise((resolve) => setTimeout(resolve, ms));
    return new Promise((resolve) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => resolve();
      const post = () => channel.port2.postMessage(null);
      if (document.hidden) {
        post();
      } else {
        requestAnimationFrame(post);
      }
    });
  },

  beep() {
    if (this.audio === null) return;
    const tone = this.audio.createOscillator();
    const volume = this.audio.createGain();
    tone.type = 'square';
    tone.frequency.value = kBeepHz;
    volume.gain.value = kBeepVolume;
    tone.connect(volume).connect(this.audio.destination);
    tone.start();
    tone.stop(this.audio.currentTime + kBeepSeconds);
  },

  pressKey(byte) {
    if (this.state !== 'running' && this.state !== 'waiting') return false;
    this.keys.push(byte);
    return true;
  },
};
window.verixPage = page;

function seconds(ms) { return `${(ms / 1000).toFixed(2)} s`; }

// The picture to run: a file's bytes, or the sample the module draws.
let input = null;
let gifUrl = null;
let verix = null;

function chooseFile(file) {
  file.arrayBuffer().then((buffer) => {
    input = {name: file.name, bytes: new Uint8Array(buffer)};
    $('chosen').textContent = `${file.name}, ${input.bytes.length.toLocaleString('en')} bytes.`;
    updateForm();
  });
}

function chooseSample() {
  input = {name: 'sample.tga', bytes: null};
  $('chosen').textContent = 'sample.tga, the bundled sample scene (640 x 480).';
  updateForm();
}

function selectedCard() { return verix.cards.find((card) => card.name === $('card').value); }

function fillMemory() {
  const card = selectedCard();
  const memory = $('memory');
  memory.replaceChildren(...card.memoryKb.map((kb) => new Option(`${kb} KB`, kb, kb === card.defaultKb,
                                                                    kb === card.defaultKb)));
  $('granularity').disabled = card.name !== 'vesa';
}

function granularityKb() {
  const value = Math.round(Number($('granularity').value));
  return Number.isFinite(value) ? Math.min(Math.max(value, 1), 64) : 64;
}

function verixArguments() {
  const args = [kInputName, `-d${$('mode').value}`];
  const width = $('width').value.trim();
  if (width !== '') args.push(`-x${width}`);
  if ($('gif').checked) args.push(`-o${kOutputName}`);
  return args;
}

function commandLine() {
  const options = [`--card=${$('card').value}`, `--memory=${$('memory').value}`];
  if ($('card').value === 'vesa') options.push(`--vesa-granularity=${granularityKb()}`);
  return `verix-pc ${options.join(' ')} -- ${verixArguments().join(' ')}`;
}

function updateForm() {
  $('command').textContent = commandLine();
  const idle = page.state === 'idle';
  $('run').disabled = !idle || input === null;
  for (const element of $('options').elements) {
    if (element.id !== 'run') element.disabled = !idle || (element.id === 'granularity' && $('card').value !== 'vesa');
  }
}

function removeFile(path) {
  if (verix.module.FS.analyzePath(path).exists) verix.module.FS.unlink(path);
}

function showGif(status) {
  const result = $('result');
  result.hidden = true;
  if (gifUrl !== null) URL.revokeObjectURL(gifUrl);
  gifUrl = null;
  if (status !== 0 || !verix.module.FS.analyzePath(kOutputFile).exists) return;
  const bytes = verix.module.FS.readFile(kOutputFile);
  if (bytes.length === 0) return;
  gifUrl = URL.createObjectURL(new Blob([bytes], {type: 'image/gif'}));
  $('gif-image').src = gifUrl;
  $('download').href = gifUrl;
  $('download').download = input.name.replace(/\.[^.]*$/, '') + '.gif';
  const whole = bytes[bytes.length - 1] === kGifTrailer;
  $('gif-size').textContent = `(${bytes.length.toLocaleString('en')} bytes` +
                              (whole ? ')' : '; VERIX was stopped: the file holds what was written until then)');
  result.hidden = false;
}

async function run() {
  const module = verix.module;
  const args = verixArguments();
  // A second run starts clean: no files, text, picture or GIF of the last.
  page.pane.clear();
  page.keys = [];
  page.finishedMs = null;
  page.lastStatus = null;
  page.screen = 'text';
  showGif(null);
  const canvas = $('screen');
  canvas.getContext('2d').clearRect(0, 0, canvas.width, canvas.height);
  $('screen-caption').textContent = 'The screen: text mode.';
  removeFile(kInputFile);
  removeFile(kOutputFile);
  if (input.bytes === null) {
    if (module.ccall('verix_write_sample', 'number', ['string'], [kInputFile]) !== 0) {
      $('status').textContent = 'The sample picture could not be written.';
      return;
    }
  } else {
    module.FS.writeFile(kInputFile, input.bytes);
  }

  page.setState('running');
  updateForm();
  $('status').textContent = 'VERIX is running. A key on the page, or a click on the screen, stops it.';
  page.startedMs = performance.now();
  let status;
  try {
    status = await module.ccall('verix_run', 'number', ['string', 'number', 'number', 'string'],
                                [$('card').value, Number($('memory').value), granularityKb(), args.join('\n')],
                                {async: true});
  } catch (error) {
    page.setState('broken');
    $('status').textContent = `VERIX stopped the page (${error}). Reload the page to run it again.`;
    return;
  }
  const took = seconds(performance.now() - page.startedMs);
  page.pane.render();
  page.lastStatus = status;
  removeFile(kInputFile);
  showGif(status);
  $('status').textContent = status === kCannotRun ? `This card cannot have ${$('memory').value} KB.`
                                                  : `VERIX ended with exit status ${status} after ${took}.`;
  page.setState('idle');
  updateForm();
}

function startPage(module) {
  verix = {module, cards: JSON.parse(module.ccall('verix_cards', 'string', [], []))};
  const usage = module.ccall('verix_usage', 'string', [], []);

  for (const card of verix.cards) $('card').add(new Option(card.name, card.name));
  $('card').value = 'vesa';
  fillMemory();
  // Each mode with its words on the usage screen.
  for (const [, mode, words] of usage.matchAll(/^ -d(\d) - (.*)$/gm)) {
    $('mode').add(new Option(`-d${mode}: ${words.trim()}`, mode, false, Number(mode) === kDefaultMode));
  }

  $('card').addEventListener('change', () => {
    fillMemory();
    updateForm();
  });
  $('options').addEventListener('input', updateForm);
  $('options').addEventListener('change', updateForm);
  $('file').addEventListener('change', () => {
    if ($('file').files.length > 0) chooseFile($('file').files[0]);
    $('file').value = '';  // so that choosing the same file again reads it again
  });
  $('sample').addEventListener('click', chooseSample);
  const drop = $('drop');
  drop.addEventListener('dragover', (event) => {
    event.preventDefault();
    drop.classList.add('over');
  });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', (event) => {
    event.preventDefault();
    drop.classList.remove('over');
    if (page.state === 'idle' && event.dataTransfer.files.length > 0) chooseFile(event.dataTransfer.files[0]);
  });
  $('options').addEventListener('submit', (event) => {
    event.preventDefault();
    if (page.state !== 'idle' || input === null) return;
    // Sound needs a person's gesture to start; the Run button is one.
    try {
      page.audio ??= new AudioContext();
    } catch {
      page.audio = null;
    }
    run();
  });
  document.addEventListener('keydown', (event) => {
    const byte = keyByte(event);
    if (byte !== null && !event.repeat && page.pressKey(byte)) event.preventDefault();
  });
  $('screen').addEventListener('click', () => page.pressKey(kClickKey));

  page.setState('idle');
  $('status').textContent = 'Choose a picture, then Run.';
  updateForm();
}

page.pane = new TextPane($('console'), () => page.beep());
createVerix({verixPage: page}).then(startPage, (error) => {
  page.setState('broken');
  $('status').textContent = `VERIX could not be loaded: ${error}`;
});
