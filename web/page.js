// VERIX in a web page: the options become a command line, the module runs
// it, and the page is the emulated PC's console, monitor and keyboard.
'use strict';

// The folder of the module's file system that a run works in: the picture
// under the user's own name, and the GIF beside it.
const kRunFolder = '/pictures';

const kDefaultMode = 2;
const kCannotRun = -1;     // verix_run: the card could not be built
const kGifTrailer = 0x3b;  // the last byte of a whole GIF stream
const kTapKey = 0x20;      // a tap on the waiting screen is a key like any other
const kStopKey = 0x1b;     // Stop, and Escape anywhere, give VERIX an Escape
// The closing beep: 1000 Hz for one tick of the PC's clock.
const kBeepHz = 1000;
const kBeepSeconds = 65536 / 1193182;
const kBeepVolume = 0.05;

const $ = (id) => document.getElementById(id);

// The console pane: a small terminal. It keeps all the text written to it
// (UTF-8, as a file name may be), and draws it as a terminal would: the
// yellow of the fatal banner, the cursor saved (ESC 7) and restored (ESC 8)
// by the progress display, the bell.
class TextPane {
  constructor(element, bell) {
    this.element = element;
    this.bell = bell;
    this.clear();
  }

  clear() {
    this.decoder = new TextDecoder();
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
    const text = this.decoder.decode(bytes, {stream: true});
    this.transcript += text;
    for (const c of text) this.feed(c);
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

// The byte a key gives, as DOS gave it; null for no key: a modifier alone,
// a key with Ctrl, Alt or Meta (the browser's), and Tab, which always moves
// on, so that the keyboard can leave the screen.
function keyByte(event) {
  if (event.ctrlKey || event.altKey || event.metaKey) return null;
  const named = {Enter: 13, Escape: 27, Backspace: 8};
  if (event.key in named) return named[event.key];
  const modifiers = ['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'CapsLock', 'NumLock', 'ScrollLock',
                     'Fn', 'Dead', 'Unidentified', 'Tab'];
  if (modifiers.includes(event.key)) return null;
  if (event.key.length === 1) {
    const code = event.key.charCodeAt(0);
    return code < 0x80 ? code : 0;
  }
  return 0;  // a key without a character
}

// How VERIX's fatal messages read in the status line.
const kPlainMessages = [
  [/^(.*) is not a TARGA file!$/, (name) => `could not read ${name}: not a TARGA file`],
  [/^Can't open (.*)!$/, (name) => `could not open ${name}`],
  [/^Can't write (.*)!$/, (name) => `could not write ${name}`],
  [/^(.*) is the input file!$/, (name) => `${name} is the picture itself, so the GIF cannot have that name`],
  [/^Not enough memory\.$/, () => 'not enough memory for this picture'],
  [/^Too wide! Use -x1500 or less\.$/, () => 'the picture is wider than 1500 pixels: scale it to 1500 or less'],
  [/^Too tall!$/, () => 'the picture is too tall for VERIX'],
  [/^Whoa, pardner, 1500 is the limit on scaling!$/, () => 'VERIX scales to 1500 pixels across at most'],
  [/^Can't scale to a negative width!$/, () => 'the width to scale to cannot be negative'],
  [/^Something's not right\.\.\.$/, () => "the picture's header gives a size VERIX cannot use"],
  [/^malloc <=0\.$/, () => 'the picture is too wide for VERIX to hold one of its rows'],
];

function plainWords(message) {
  for (const [pattern, words] of kPlainMessages) {
    const match = pattern.exec(message);
    if (match) return words(match[1]);
  }
  return `VERIX stopped: ${message}`;
}

function capitalized(text) { return text.charAt(0).toUpperCase() + text.slice(1); }

function seconds(ms) { return `${(ms / 1000).toFixed(ms < 1000 ? 2 : 1)} s`; }

// A word of a command line as a shell takes it.
function shellWord(word) { return /^[\w.,:=@%+\/-]+$/.test(word) ? word : `'${word.replace(/'/g, "'\\''")}'`; }

// The page as the module sees it (the canvas monitor and the console), and
// as anyone inspecting it does: its state, the last run's status, outcome
// and text.
const page = {
  state: 'loading',
  screen: 'text',
  everInGraphics: false,
  lastStatus: null,
  outcome: null,        // 'done', 'stopped', 'failed' or 'cannot run'
  keys: [],
  audio: null,
  pane: null,
  startedMs: 0,
  finishedMs: null,     // when the closing wait began
  gifOfferedMs: null,   // when the whole GIF was offered

  // The last run's text as it would be in a file.
  plainText() { return this.pane.plainText(); },

  setState(state) {
    this.state = state;
    document.body.dataset.state = state;
  },

  // Called by the module.
  write(bytes) { this.pane.write(bytes); },

  drawRows(width, height, top, rows, rgba) {
    const canvas = $('screen');
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
      setCaption(`The screen: ${width} x ${height}.`);
    }
    const pixels = new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length);
    canvas.getContext('2d').putImageData(new ImageData(pixels, width, rows), 0, top);
  },

  screenChanged(graphics) {
    this.screen = graphics ? 'graphics' : 'text';
    if (graphics) {
      this.everInGraphics = true;
    } else {
      const canvas = $('screen');
      setCaption(`The screen as VERIX left graphics mode: ${canvas.width} x ${canvas.height}.`);
    }
    this.setState('running');
    updateForm();
  },

  waitingForKey() {
    this.finishedMs ??= performance.now();
    this.setState('waiting');
    const canvas = $('screen');
    setCaption(`The finished picture: ${canvas.width} x ${canvas.height}.`);
    setStatus(`Finished in ${seconds(this.finishedMs - this.startedMs)}. ` +
              'VERIX waits for a key: type one on the screen, tap it, or press Stop.');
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

function setStatus(text) { $('status').textContent = text; }
function setCaption(text) { $('screen-caption').textContent = text; }

// What the status line says while VERIX draws: where its keys go.
function runningStatus() {
  setStatus(document.activeElement === $('screen')
    ? 'Running. The screen has the keyboard: a key there goes to VERIX and stops the drawing.'
    : 'Running. Click the screen to type to VERIX; Escape or Stop ends the run.');
}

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

// The picture's name on the command line (one that starts like an option
// is given as a path), and the GIF's: the picture's, ending in .gif.
function fileNames() {
  const picture = input === null ? 'picture.tga' : input.name;
  const stem = picture.replace(/(.)\.[^.]*$/, '$1');
  const gif = `${stem}.gif` === picture ? `${stem}-verix.gif` : `${stem}.gif`;
  return {picture, gif, pictureArgument: picture.startsWith('-') ? `./${picture}` : picture};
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
  const names = fileNames();
  const args = [names.pictureArgument, `-d${$('mode').value}`];
  const width = $('width').value.trim();
  if (width !== '') args.push(`-x${width}`);
  if ($('gif').checked) args.push(`-o${names.gif}`);
  return args;
}

// The words of the same run's command line.
function commandLine() {
  const options = [`--card=${$('card').value}`, `--memory=${$('memory').value}`];
  if ($('card').value === 'vesa') options.push(`--vesa-granularity=${granularityKb()}`);
  return ['verix-pc', ...options, '--', ...verixArguments().map(shellWord)];
}

function updateForm() {
  if (verix === null) return;
  // A span a word, so that the line wraps only between words.
  $('command').replaceChildren(...commandLine().flatMap((word, i) => {
    const span = document.createElement('span');
    span.className = 'word';
    span.textContent = word;
    return i === 0 ? [span] : [' ', span];
  }));
  const idle = page.state === 'idle';
  $('run').disabled = !idle || input === null;
  $('stop').disabled = page.state !== 'running' && page.state !== 'waiting';
  for (const element of $('options').elements) {
    if (element.id !== 'run') element.disabled = !idle || (element.id === 'granularity' && $('card').value !== 'vesa');
  }
}

function emptyRunFolder() {
  const fs = verix.module.FS;
  for (const name of fs.readdir(kRunFolder)) {
    if (name !== '.' && name !== '..') fs.unlink(`${kRunFolder}/${name}`);
  }
}

function hideGif() {
  $('result').hidden = true;
  if (gifUrl !== null) URL.revokeObjectURL(gifUrl);
  gifUrl = null;
}

// Offers the GIF VERIX wrote, whole or (`cutOk`) as far as it got; returns
// whether it did.
function offerGif(cutOk) {
  const fs = verix.module.FS;
  const path = `${kRunFolder}/${fileNames().gif}`;
  if (!$('gif').checked || !fs.analyzePath(path).exists) return false;
  const bytes = fs.readFile(path);
  const whole = bytes.length > 0 && bytes[bytes.length - 1] === kGifTrailer;
  if (bytes.length === 0 || (!whole && !cutOk)) return false;
  hideGif();
  gifUrl = URL.createObjectURL(new Blob([bytes], {type: 'image/gif'}));
  $('gif-image').src = gifUrl;
  $('download').href = gifUrl;
  $('download').download = fileNames().gif;
  $('gif-size').textContent = `(${bytes.length.toLocaleString('en')} bytes` +
                              (whole ? ')' : '; VERIX was stopped: the file holds what was written until then)');
  $('result').hidden = false;
  if (whole) page.gifOfferedMs ??= performance.now();
  return true;
}

// Brings the screen into view, with the first lines of the console below
// it where the window is tall enough, unless they are in view already.
function showScreen() {
  const kConsoleLines = 80;  // px of the console that show its latest lines
  const box = $('monitor').getBoundingClientRect();
  const consoleTop = $('console').getBoundingClientRect().top;
  if (box.top >= 0 && Math.max(box.bottom, consoleTop + kConsoleLines) <= window.innerHeight) return;
  window.scrollBy({top: box.top - 8, behavior: 'instant'});
}

// The fatal message in the last run's text, if any.
function fatalMessage() {
  const banner = /\nAbnormal program termination:\n(.*)\n/.exec(page.plainText());
  return banner ? banner[1] : null;
}

// The status line and the caption as the run ended.
function tellOutcome(status, endedMs) {
  const took = seconds((page.finishedMs ?? endedMs) - page.startedMs);
  const drawnAt = page.plainText().includes('\nDisplay detected:');
  if (status === kCannotRun) {
    page.outcome = 'cannot run';
    setStatus(`This card cannot have ${$('memory').value} KB.`);
  } else if (status !== 0) {
    page.outcome = 'failed';
    const message = fatalMessage();
    setStatus(`${capitalized(message === null ? `VERIX ended with exit status ${status}` : plainWords(message))}.`);
  } else if (page.plainText().includes('\n * Reduced ')) {
    page.outcome = 'done';
    setStatus(page.everInGraphics ? `Done in ${took}.` : `Done in ${took}, with nothing on the screen.`);
  } else {
    page.outcome = 'stopped';
    setStatus(`Stopped by a key after ${took}.`);
  }
  if (page.everInGraphics) return;
  if (drawnAt && status === 0) {
    setCaption(`The card stayed in text mode: the ${$('card').value} with ${$('memory').value} KB did not enter ` +
               'the graphics mode VERIX chose, so there was no picture to show.');
  } else {
    setCaption('No picture: VERIX ended before it drew one.');
  }
}

async function run() {
  const module = verix.module;
  const args = verixArguments();
  const names = fileNames();
  // A second run starts clean: no files, text, picture or GIF of the last.
  page.pane.clear();
  page.keys = [];
  page.finishedMs = null;
  page.gifOfferedMs = null;
  page.lastStatus = null;
  page.outcome = null;
  page.screen = 'text';
  page.everInGraphics = false;
  hideGif();
  const canvas = $('screen');
  canvas.getContext('2d').clearRect(0, 0, canvas.width, canvas.height);
  setCaption('The screen is in text mode while VERIX reads the picture.');
  emptyRunFolder();
  const path = `${kRunFolder}/${names.picture}`;
  if (input.bytes === null) {
    if (module.ccall('verix_write_sample', 'number', ['string'], [path]) !== 0) {
      setStatus('The sample picture could not be written.');
      return;
    }
  } else {
    module.FS.writeFile(path, input.bytes);
  }

  page.setState('running');
  updateForm();
  runningStatus();
  showScreen();
  page.startedMs = performance.now();
  let status;
  try {
    status = await module.ccall('verix_run', 'number', ['string', 'number', 'number', 'string'],
                                [$('card').value, Number($('memory').value), granularityKb(), args.join('\n')],
                                {async: true});
  } catch (error) {
    page.setState('broken');
    updateForm();
    setStatus(`VERIX stopped the page (${error}). Reload the page to run it again.`);
    return;
  }
  const endedMs = performance.now();
  page.pane.render();
  page.lastStatus = status;
  if (status === 0) {
    if (page.gifOfferedMs === null) offerGif(true);
  } else {
    hideGif();
  }
  tellOutcome(status, endedMs);
  page.setState('idle');
  updateForm();
}

function startPage(module) {
  verix = {module, cards: JSON.parse(module.ccall('verix_cards', 'string', [], []))};
  const usage = module.ccall('verix_usage', 'string', [], []);
  module.FS.mkdir(kRunFolder);
  module.FS.chdir(kRunFolder);
  // The GIF is offered the moment VERIX closes it, before its closing wait
  // (reading it closes it again).
  const close = module.FS.close;
  let reading = false;
  module.FS.close = (stream) => {
    const path = stream.path;
    const result = close(stream);
    if (!reading && page.state === 'running' && path === `${kRunFolder}/${fileNames().gif}`) {
      reading = true;
      try {
        offerGif(false);
      } finally {
        reading = false;
      }
    }
    return result;
  };

  for (const card of verix.cards) $('card').add(new Option(`${card.name}: ${card.detected}`, card.name));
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

  // The screen is VERIX's keyboard while it has the focus (a click or a tap
  // gives it); elsewhere keys are the page's, but for Escape, which stops a
  // run from anywhere, as Stop does.
  const screen = $('screen');
  screen.addEventListener('keydown', (event) => {
    const byte = keyByte(event);
    if (byte !== null && !event.repeat && page.pressKey(byte)) event.preventDefault();
  });
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && event.target !== screen && page.pressKey(kStopKey)) event.preventDefault();
  });
  // A tap on the waiting screen goes on, for a phone has no keys.
  screen.addEventListener('click', () => {
    if (page.state === 'waiting') page.pressKey(kTapKey);
  });
  for (const change of ['focus', 'blur']) {
    screen.addEventListener(change, () => {
      if (page.state === 'running') runningStatus();
    });
  }
  $('stop').addEventListener('click', () => page.pressKey(kStopKey));

  page.setState('idle');
  setStatus('Choose a picture, then Run.');
  updateForm();
}

page.pane = new TextPane($('console'), () => page.beep());
if (window.location.protocol === 'file:') {
  page.setState('broken');
  setStatus('This page must come from a web server, not from a file on disk: run make serve-web in the VERIX ' +
            'source folder and open http://127.0.0.1:8000/ (or put this folder on any web server).');
} else {
  createVerix({verixPage: page}).then(startPage, (error) => {
    page.setState('broken');
    setStatus(`VERIX could not be loaded: ${error}`);
  });
}
