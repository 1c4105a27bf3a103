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
// A finished picture of several stays this long before the next one runs.
const kBatchLookMs = 1000;
// verix-pc's --vesa-granularity: 1 to 64 KB, 64 unless given.
const kGranularity = {min: 1, max: 64, standard: 64};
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
  constructor(element, bell, rendered) {
    this.element = element;
    this.bell = bell;
    this.rendered = rendered;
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

  // The line the cursor is on, as shown.
  currentLine() { return this.lines[this.row].map((cell) => cell.c).join(''); }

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
    this.rendered();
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

function capitalized(text) { return text.charAt(0).toUpperCase() + text.slice(1); }

function seconds(ms) { return `${(ms / 1000).toFixed(ms < 1000 ? 2 : 1)} s`; }

function byteCount(count) { return `${count.toLocaleString('en')} byte${count === 1 ? '' : 's'}`; }

// A word of a command line as a shell takes it.
function shellWord(word) { return /^[\w.,:=@%+\/-]+$/.test(word) ? word : `'${word.replace(/'/g, "'\\''")}'`; }

// What the program's own reader found in a picture's header, in words:
// "1500 x 1500, 24-bit, RLE".
function headerWords(info) {
  if (info.bytes === 0) return 'an empty file';
  if (info.kind === 'other') return 'not a TARGA file';
  const size = `${info.width} x ${info.height}`;
  if (info.kind === 'undeclared') return `${size}, read as 24-bit uncompressed (its header names no kind VERIX knows)`;
  const kinds = {
    1: `8-bit colour-mapped, ${info.mapDepth}-bit colours`,
    2: `${info.depth}-bit`,
    3: info.depth === 16 ? '8-bit grey with alpha' : '8-bit grey',
  };
  return `${size}, ${kinds[info.type]}, ${info.rle ? 'RLE' : 'uncompressed'}`;
}

// A fatal message of VERIX in the user's terms, naming the picture, with
// what to do where there is something to do.
function failureWords(message, picture, requestedWidth) {
  const name = picture.name;
  const info = picture.info;
  const {maxSize, maxRowPixels, maxRows} = verix.limits;
  const size = info === null ? '' : `${info.width} x ${info.height}`;
  const fits = info === null ? 0 : info.fitsWidth;
  const scaleHint = fits > 0 ? ` Scaled to ${fits} pixels across or less it fits: put ${fits} in "Scale to".`
                             : ' No width to scale to makes it fit.';
  let match;
  if ((match = /^(.*) is not a TARGA file!$/.exec(message))) {
    return `${match[1]} is not a TARGA file: VERIX reads TARGA pictures only.`;
  }
  if ((match = /^Can't open (.*)!$/.exec(message))) return `VERIX could not open ${match[1]}.`;
  if ((match = /^Can't write (.*)!$/.exec(message))) return `VERIX could not write ${match[1]}.`;
  if ((match = /^(.*) is the input file!$/.exec(message))) {
    return `${match[1]} is the picture itself, so the GIF cannot have that name.`;
  }
  switch (message) {
    case "Something's not right...":
      if (info === null) break;
      if (info.bytes === 0) return `${name} is an empty file (0 bytes): there is no picture in it.`;
      if (info.headerBytes < 18) {
        return `${name} is only ${byteCount(info.bytes)} long: too short to be a TARGA picture.`;
      }
      if (info.width === 0 || info.height === 0) {
        return `${name}'s header gives its size as ${size}: there is no picture in it.`;
      }
      return `${name} is ${size} pixels by its header: VERIX reads pictures of at most ${maxRowPixels} x ` +
             `${maxRows}, and shows them at most ${maxSize} x ${maxSize}.`;
    case 'Too tall!':
      if (info === null) break;
      return (requestedWidth === null
        ? `${name} is ${size}: taller than the ${maxSize} rows VERIX shows.`
        : `${name} scaled to ${requestedWidth} pixels across is taller than the ${maxSize} rows VERIX shows.`) +
        scaleHint;
    case 'Too wide! Use -x1500 or less.':
      if (info === null) break;
      return `${name} is ${size}: wider than the ${maxSize} pixels VERIX shows.` + scaleHint;
    case 'malloc <=0.':
      if (info === null) break;
      return `${name} is ${size}: VERIX reads pictures of at most ${maxRowPixels} pixels across, even scaled.`;
    case 'Not enough memory.':
      return `There is not enough memory for ${name}.`;
    case 'Whoa, pardner, 1500 is the limit on scaling!':
      return `VERIX scales to ${maxSize} pixels across at most.`;
    case "Can't scale to a negative width!":
      return 'The width to scale to cannot be negative.';
  }
  return `VERIX stopped on ${name}: ${message}`;
}

// The page as the module sees it (the canvas monitor, the console and
// standard error), and as anyone inspecting it does: its state, the last
// run's status, outcome and text, and every run of the last Run.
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
  errorLines: [],       // what the run wrote on standard error
  runs: [],             // the last Run's: {name, text, status, outcome, errors}

  // The last run's text as it would be in a file.
  plainText() { return this.pane.plainText(); },

  setState(state) {
    this.state = state;
    document.body.dataset.state = state;
  },

  // Called by the module.
  write(bytes) { this.pane.write(bytes); },

  // A line of standard error, as the module's printErr.
  errorLine(line) {
    if (this.state !== 'running' && this.state !== 'waiting') return;
    this.errorLines.push(line);
    showErrorLines(this.errorLines);
  },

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
      const canvas = $('screen');
      setCaption(`The screen: ${canvas.width} x ${canvas.height}.`);
      showProgress('Drawing', null);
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
    hideProgress();
    const canvas = $('screen');
    setCaption(`The finished picture: ${canvas.width} x ${canvas.height}.`);
    const took = seconds(this.finishedMs - this.startedMs);
    if (batch !== null && batch.index < batch.count - 1 && !batch.cancelled) {
      setStatus(`Finished in ${took}. The next picture follows.`);
      const run = batch.runNumber;
      setTimeout(() => {
        if (batch !== null && batch.runNumber === run && this.state === 'waiting') this.pressKey(kTapKey);
      }, kBatchLookMs);
    } else {
      setStatus(`Finished in ${took}. VERIX waits for a key: tap the screen or press Stop.`);
    }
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

  // Stop and Escape: the run ends, and no picture after it runs.
  stop() {
    if (batch !== null && this.pressKey(kStopKey)) {
      batch.cancelled = true;
      return true;
    }
    return false;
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

// The progress bar: the pass VERIX is in and its percentage (null: the
// drawing, which prints none).
function showProgress(label, percent) {
  const bar = $('progress');
  if (percent === null) {
    bar.removeAttribute('value');
  } else {
    bar.value = percent;
  }
  bar.dataset.pass = label;
  $('progress-label').textContent = percent === null ? label : `${label}: ${percent}%`;
  document.body.classList.add('progress');
}

function hideProgress() {
  document.body.classList.remove('progress');
  $('progress-label').textContent = '';
}

// The percentage VERIX counts up in place on its console line (" * Pass 1,
// Color Sensing: % 45", then "100Done!"), once the line is drawn.
function progressFromConsole() {
  if (page.state !== 'running' || page.screen !== 'text') return;
  const line = /^ \* ([^:]+): %? *(\d+)%?(Done!)?/.exec(page.pane.currentLine());
  if (line) showProgress(line[1], line[3] ? 100 : Math.min(Number(line[2]), 100));
}

// The pictures chosen, in order: {name, bytes (null: the bundled sample),
// info: the header as the program's reader sees it, null until it is read}.
let pictures = [];
let runWhenReady = false;  // chosen before VERIX was loaded
let verix = null;
let batch = null;          // the Run under way: {index, count, cancelled, runNumber}
let results = [];          // the last Run's GIFs: {name, url, bytes}
let zipUrl = null;
let runNumber = 0;
let descriptions = 0;

// A file of the module's file system, for the program's reader.
function describePicture(picture) {
  const fs = verix.module.FS;
  const path = `/describe-${++descriptions}.tga`;
  if (picture.bytes === null) {
    verix.module.ccall('verix_write_sample', 'number', ['string'], [path]);
  } else {
    fs.writeFile(path, picture.bytes);
  }
  picture.info = JSON.parse(verix.module.ccall('verix_describe_picture', 'string', ['string'], [path]));
  fs.unlink(path);
}

function describePictures() {
  if (verix === null) return;
  for (const picture of pictures) {
    if (picture.info === null) describePicture(picture);
  }
}

function pictureLine(picture) {
  const bytes = picture.bytes === null ? 'the bundled sample scene' : byteCount(picture.bytes.length);
  return picture.info === null ? `${picture.name}, ${bytes}` : `${picture.name}: ${headerWords(picture.info)}; ${bytes}`;
}

// The one line on what is chosen and whether it can run, and the list of
// the pictures when there are several.
function showChosen() {
  const list = $('chosen-list');
  list.replaceChildren();
  let line;
  if (pictures.length === 0) {
    line = 'No picture chosen yet.';
  } else {
    const what = pictures.length === 1 ? pictureLine(pictures[0]) : `${pictures.length} pictures`;
    let when = 'ready to run.';
    if (verix === null) {
      when = 'it runs as soon as VERIX is loaded.';
    } else if (page.state !== 'idle') {
      when = 'ready to run once this run ends.';
    }
    line = `${what}: ${when}`;
    if (pictures.length > 1) {
      list.replaceChildren(...pictures.map((picture) => {
        const item = document.createElement('li');
        item.textContent = pictureLine(picture);
        return item;
      }));
    }
  }
  $('chosen').textContent = line;
}

// Takes the pictures, whenever they come: before VERIX is loaded they run
// as soon as it is.
async function choosePictures(files) {
  if (files.length === 0 || page.state === 'broken') return;
  takePictures(await Promise.all([...files].map(async (file) => (
    {name: file.name, bytes: new Uint8Array(await file.arrayBuffer()), info: null}))));
}

function chooseSample() {
  takePictures([{name: 'sample.tga', bytes: null, info: null}]);
}

// The pictures of the next run; before VERIX is loaded, it runs them as
// soon as it is.
function takePictures(chosen) {
  pictures = chosen;
  describePictures();
  if (verix === null) {
    runWhenReady = true;
    setStatus('Loading VERIX…');
  } else if (page.state === 'idle') {
    setStatus('Ready to run.');
  }
  showChosen();
  updateForm();
}

// The picture's name on the command line (one that starts like an option
// is given as a path), and the GIF's: the picture's, ending in .gif.
function fileNames(picture) {
  const name = picture === undefined ? 'picture.tga' : picture.name;
  const stem = name.replace(/(.)\.[^.]*$/, '$1');
  const gif = `${stem}.gif` === name ? `${stem}-verix.gif` : `${stem}.gif`;
  return {picture: name, gif, partialGif: gif.replace(/\.gif$/, '-partial.gif'),
          pictureArgument: name.startsWith('-') ? `./${name}` : name};
}

function selectedCard() { return verix.cards.find((card) => card.name === $('card').value); }

function fillMemory() {
  const card = selectedCard();
  const memory = $('memory');
  memory.replaceChildren(...card.memoryKb.map((kb) => new Option(`${kb} KB`, kb, kb === card.defaultKb,
                                                                    kb === card.defaultKb)));
  $('granularity').disabled = card.name !== 'vesa';
}

// A field of whole numbers from `min` to `max`; empty is the program's
// default (null). The message, if any, stands beside the field.
function wholeNumber(id, min, max, emptyMeans, applies = true) {
  const field = $(id);
  const text = field.value.trim();
  let value = null;
  let error = '';
  if (!applies || text === '') {
    value = null;
  } else if (!/^\d+$/.test(text)) {
    error = `A whole number from ${min} to ${max}, or empty for ${emptyMeans}.`;
  } else if (Number(text) < min || Number(text) > max) {
    error = `From ${min} to ${max}, or empty for ${emptyMeans}.`;
  } else {
    value = Number(text);
  }
  $(`${id}-error`).textContent = error;
  if (error === '') {
    field.removeAttribute('aria-invalid');
  } else {
    field.setAttribute('aria-invalid', 'true');
  }
  return {value, error};
}

function fields() {
  return {
    width: wholeNumber('width', 1, verix.limits.maxSize, 'the picture as it is'),
    granularity: wholeNumber('granularity', kGranularity.min, kGranularity.max, `${kGranularity.standard} KB`,
                             $('card').value === 'vesa'),
  };
}

function granularityKb() { return fields().granularity.value ?? kGranularity.standard; }

function requestedWidth() { return fields().width.value; }

function verixArguments(picture) {
  const names = fileNames(picture);
  const args = [names.pictureArgument, `-d${$('mode').value}`];
  const width = requestedWidth();
  if (width !== null) args.push(`-x${width}`);
  if ($('gif').checked) args.push(`-o${names.gif}`);
  return args;
}

// The words of the same run's command line (the first picture's).
function commandLine() {
  const options = [`--card=${$('card').value}`, `--memory=${$('memory').value}`];
  if ($('card').value === 'vesa') options.push(`--vesa-granularity=${granularityKb()}`);
  return ['verix-pc', ...options, '--', ...verixArguments(pictures[0]).map(shellWord)];
}

function updateForm() {
  const idle = page.state === 'idle';
  const loading = page.state === 'loading';
  // The pictures can be chosen while VERIX loads; the rest needs it.
  for (const element of [$('file'), $('sample')]) element.disabled = !idle && !loading;
  if (verix === null) return;
  const checked = fields();
  const valid = checked.width.error === '' && checked.granularity.error === '';
  // A span a word, so that the line wraps only between words.
  $('command').replaceChildren(...commandLine().flatMap((word, i) => {
    const span = document.createElement('span');
    span.className = 'word';
    span.textContent = word;
    return i === 0 ? [span] : [' ', span];
  }));
  if (pictures.length > 1) $('command').append(` (and so for each of the ${pictures.length} pictures)`);
  $('run').disabled = !idle || pictures.length === 0 || !valid;
  $('run').textContent = pictures.length > 1 ? `Run VERIX on the ${pictures.length} pictures` : 'Run VERIX';
  $('stop').disabled = page.state !== 'running' && page.state !== 'waiting';
  for (const element of $('options').elements) {
    if (['run', 'file', 'sample'].includes(element.id)) continue;
    element.disabled = !idle || (element.id === 'granularity' && $('card').value !== 'vesa');
  }
}

function emptyRunFolder() {
  const fs = verix.module.FS;
  for (const name of fs.readdir(kRunFolder)) {
    if (name !== '.' && name !== '..') fs.unlink(`${kRunFolder}/${name}`);
  }
}

function clearResults() {
  for (const result of results) URL.revokeObjectURL(result.url);
  results = [];
  if (zipUrl !== null) URL.revokeObjectURL(zipUrl);
  zipUrl = null;
  $('gifs').replaceChildren();
  $('zip-line').hidden = true;
  $('results').hidden = true;
}

// The list item of the picture that runs, made when it starts.
function resultItem() {
  const item = document.createElement('li');
  item.className = 'result';
  const text = document.createElement('span');
  text.className = 'result-text';
  const name = document.createElement('span');
  name.className = 'result-name';
  const note = document.createElement('span');
  note.className = 'result-note';
  const errors = document.createElement('ul');
  errors.className = 'result-errors';
  text.append(name, note, errors);
  item.append(text);
  $('gifs').append(item);
  $('results').hidden = false;
  return item;
}

function showErrorLines(lines) {
  if (batch === null) return;
  const errors = batch.item.querySelector('.result-errors');
  errors.replaceChildren(...lines.map((line) => {
    const item = document.createElement('li');
    item.textContent = line;
    return item;
  }));
}

function setNote(item, text) { item.querySelector('.result-note').textContent = text; }

// Offers the GIF VERIX wrote for `picture`, whole or (`cutOk`) as far as it
// got, the cut one as NAME-partial.gif; returns whether it did.
function offerGif(picture, item, cutOk) {
  const fs = verix.module.FS;
  const names = fileNames(picture);
  const path = `${kRunFolder}/${names.gif}`;
  if (!$('gif').checked || !fs.analyzePath(path).exists) return false;
  const bytes = fs.readFile(path);
  const whole = bytes.length > 0 && bytes[bytes.length - 1] === kGifTrailer;
  if (bytes.length === 0 || (!whole && !cutOk)) return false;
  const name = whole ? names.gif : names.partialGif;
  const url = URL.createObjectURL(new Blob([bytes], {type: 'image/gif'}));
  const old = results.findIndex((result) => result.item === item);
  if (old >= 0) URL.revokeObjectURL(results.splice(old, 1)[0].url);
  results.push({name, url, bytes, item});
  item.querySelector('img')?.remove();
  const image = document.createElement('img');
  image.className = 'gif-image';
  image.src = url;
  image.alt = '';
  item.prepend(image);
  const link = document.createElement('a');
  link.className = 'gif-link';
  link.href = url;
  link.download = name;
  link.textContent = `Download ${name}`;
  const size = document.createElement('span');
  size.className = 'gif-size';
  size.textContent = byteCount(bytes.length);
  item.querySelector('.result-name').replaceChildren(link, size);
  item.dataset.whole = String(whole);
  setNote(item, whole ? '' : 'Incomplete: VERIX was stopped before it finished the picture, so the file holds ' +
                             'only what was written until then.');
  if (whole) page.gifOfferedMs ??= performance.now();
  return true;
}

// Brings the status line, Stop and the screen into view, with the first
// lines of the console below it where the window is tall enough, unless
// they are in view already.
function showScreen() {
  const kConsoleLines = 80;  // px of the console that show its latest lines
  const top = $('run-bar').getBoundingClientRect().top;
  const bottom = $('monitor').getBoundingClientRect().bottom;
  const consoleTop = $('console-box').getBoundingClientRect().top;
  if (top >= 0 && Math.max(bottom, consoleTop + kConsoleLines) <= window.innerHeight) return;
  window.scrollBy({top: top - 8, behavior: 'instant'});
}

// The fatal message in the last run's text, if any.
function fatalMessage() {
  const banner = /\nAbnormal program termination:\n(.*)\n/.exec(page.plainText());
  return banner ? banner[1] : null;
}

// The status line, the caption and the picture's list item as a run ended.
function tellOutcome(picture, item, status, endedMs) {
  const took = seconds((page.finishedMs ?? endedMs) - page.startedMs);
  const drawnAt = page.plainText().includes('\nDisplay detected:');
  let words;
  if (status === kCannotRun) {
    page.outcome = 'cannot run';
    words = `This card cannot have ${$('memory').value} KB.`;
  } else if (status !== 0) {
    page.outcome = 'failed';
    const message = fatalMessage();
    words = message === null ? `VERIX ended with exit status ${status} on ${picture.name}.`
                             : failureWords(message, picture, requestedWidth());
  } else if (page.plainText().includes('\n * Reduced ')) {
    page.outcome = 'done';
    words = page.everInGraphics ? `Done in ${took}.` : `Done in ${took}, with nothing on the screen.`;
  } else {
    page.outcome = 'stopped';
    words = `Stopped by a key after ${took}.`;
  }
  setStatus(words);
  if (page.outcome === 'failed' || page.outcome === 'cannot run') {
    item.classList.add('failed');
    setNote(item, words);
  } else if (!item.querySelector('.gif-link')) {
    setNote(item, $('gif').checked ? words : `${words} No GIF: "Write a GIF" is off.`);
  }
  if (page.everInGraphics) return;
  if (drawnAt && status === 0) {
    setCaption(`The card stayed in text mode: the ${$('card').value} with ${$('memory').value} KB did not enter ` +
               'the graphics mode VERIX chose, so there was no picture to show.');
  } else {
    setCaption('No picture: VERIX ended before it drew one.');
  }
}

// One picture's run; its outcome, or null when the page broke.
async function runOne(picture) {
  const module = verix.module;
  const args = verixArguments(picture);
  const names = fileNames(picture);
  // Every run starts clean: no files, text, picture or GIF of the last.
  page.pane.clear();
  page.keys = [];
  page.finishedMs = null;
  page.gifOfferedMs = null;
  page.lastStatus = null;
  page.outcome = null;
  page.screen = 'text';
  page.everInGraphics = false;
  page.errorLines = [];
  batch.runNumber = ++runNumber;
  batch.picture = picture;
  batch.item = resultItem();
  const item = batch.item;
  item.querySelector('.result-name').textContent = picture.name;
  setNote(item, 'Being converted…');
  $('count').textContent = batch.count > 1 ? `${batch.index + 1} of ${batch.count}` : '';
  $('count').title = picture.name;
  const canvas = $('screen');
  canvas.getContext('2d').clearRect(0, 0, canvas.width, canvas.height);
  setCaption('The screen is in text mode while VERIX reads the picture.');
  showProgress('Reading the picture', 0);
  emptyRunFolder();
  const path = `${kRunFolder}/${names.picture}`;
  if (picture.bytes === null) {
    if (module.ccall('verix_write_sample', 'number', ['string'], [path]) !== 0) {
      setStatus('The sample picture could not be written.');
      return 'failed';
    }
  } else {
    module.FS.writeFile(path, picture.bytes);
  }

  page.setState('running');
  updateForm();
  runningStatus();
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
    return null;
  }
  const endedMs = performance.now();
  page.pane.render();
  hideProgress();
  page.lastStatus = status;
  if (status === 0 && page.gifOfferedMs === null) offerGif(picture, item, true);
  tellOutcome(picture, item, status, endedMs);
  page.runs.push({name: picture.name, text: page.plainText(), status, outcome: page.outcome,
                  errors: page.errorLines.slice()});
  return page.outcome;
}

// The GIFs of the Run as one zip, each under the name it was offered as
// (a name that comes twice gets a number).
async function offerZip() {
  const gifs = results.filter((result) => result.url !== null);
  if (gifs.length < 2 || typeof JSZip !== 'function') return;
  const zip = new JSZip();
  const taken = new Set();
  for (const gif of gifs) {
    let name = gif.name;
    for (let n = 2; taken.has(name); ++n) name = gif.name.replace(/\.gif$/, ` (${n}).gif`);
    taken.add(name);
    zip.file(name, gif.bytes, {binary: true, date: new Date()});
  }
  const blob = await zip.generateAsync({type: 'blob', compression: 'STORE', mimeType: 'application/zip'});
  zipUrl = URL.createObjectURL(blob);
  $('zip').href = zipUrl;
  $('zip').textContent = `Download all ${gifs.length} GIFs as one zip`;
  $('zip-size').textContent = ` (${byteCount(blob.size)})`;
  $('zip-line').hidden = false;
}

// The status line after several pictures.
function tellBatch(outcomes, tookMs) {
  const count = (what) => outcomes.filter((outcome) => outcome === what).length;
  const done = count('done');
  const failed = count('failed') + count('cannot run');
  const notRun = batch.count - outcomes.length;
  let words = `${done} of ${batch.count} pictures done in ${seconds(tookMs)}.`;
  if (failed > 0) words += ` ${failed} could not be converted: see the list.`;
  if (count('stopped') > 0 || batch.cancelled) {
    words += ` Stopped${notRun > 0 ? `: ${notRun} not run` : ''}.`;
  }
  setStatus(words);
}

// Where the user's next step is once the Run has ended.
function focusNextStep(outcomes) {
  const lastLink = [...document.querySelectorAll('#gifs .gif-link')].pop();
  let next;
  if (!$('zip-line').hidden) {
    next = $('zip');
  } else if (outcomes.includes('done') && lastLink !== undefined) {
    next = lastLink;
  } else if (outcomes.at(-1) === 'failed' && /put \d+ in "Scale to"/.test($('status').textContent)) {
    next = $('width');
  } else if (outcomes.at(-1) === 'failed') {
    next = $('file');
  } else {
    next = $('run');
  }
  if (next.disabled) next = $('status');
  next.focus({preventScroll: true});
  // The result in view, under the screen.
  const results = $('results');
  if (!results.hidden) results.scrollIntoView({block: 'nearest', behavior: 'instant'});
  next.scrollIntoView({block: 'nearest', behavior: 'instant'});
}

// Runs every chosen picture in turn, with the same options.
async function runAll() {
  const list = pictures.slice();
  clearResults();
  page.runs = [];
  batch = {index: 0, count: list.length, cancelled: false, runNumber: 0, item: null};
  const startedMs = performance.now();
  page.setState('running');
  updateForm();
  // The status line has the focus: the next Tab reaches Stop.
  $('status').focus({preventScroll: true});
  showScreen();
  const outcomes = [];
  for (let i = 0; i < list.length; ++i) {
    batch.index = i;
    const outcome = await runOne(list[i]);
    if (outcome === null) {
      batch = null;
      return;
    }
    outcomes.push(outcome);
    if (outcome === 'stopped' || batch.cancelled) break;
  }
  if (list.length > 1) tellBatch(outcomes, performance.now() - startedMs);
  $('count').textContent = '';
  await offerZip();
  batch = null;
  page.setState('idle');
  updateForm();
  showChosen();
  focusNextStep(outcomes);
}

function startRun() {
  if (page.state !== 'idle' || pictures.length === 0 || $('run').disabled) return;
  // Sound needs a person's gesture to start; the Run button is one.
  try {
    page.audio ??= new AudioContext();
  } catch {
    page.audio = null;
  }
  runAll();
}

function startPage(module) {
  verix = {module, cards: JSON.parse(module.ccall('verix_cards', 'string', [], [])),
           limits: JSON.parse(module.ccall('verix_limits', 'string', [], []))};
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
    if (!reading && batch !== null && page.state === 'running' &&
        path === `${kRunFolder}/${fileNames(batch.picture).gif}`) {
      reading = true;
      try {
        offerGif(batch.picture, batch.item, false);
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
  $('options').addEventListener('submit', (event) => {
    event.preventDefault();
    startRun();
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
    if (event.key === 'Escape' && event.target !== screen && page.stop()) event.preventDefault();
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
  $('stop').addEventListener('click', () => page.stop());

  page.setState('idle');
  describePictures();
  showChosen();
  updateForm();
  if (runWhenReady && pictures.length > 0) {
    runWhenReady = false;
    startRun();
  } else {
    setStatus(pictures.length > 0 ? 'Ready to run.' : 'Choose a picture, then Run.');
  }
}

// What works before VERIX is loaded: choosing the pictures, by the chooser,
// the sample button or a drop anywhere on the page.
function listenForPictures() {
  $('file').addEventListener('change', () => {
    choosePictures([...$('file').files]);
    $('file').value = '';  // so that choosing the same file again reads it again
  });
  $('sample').addEventListener('click', chooseSample);
  const hasFiles = (event) => event.dataTransfer !== null && [...event.dataTransfer.types].includes('Files');
  document.addEventListener('dragover', (event) => {
    if (!hasFiles(event)) return;
    event.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', (event) => {
    if (event.relatedTarget === null) document.body.classList.remove('dragging');
  });
  document.addEventListener('drop', (event) => {
    document.body.classList.remove('dragging');
    if (!hasFiles(event)) return;
    event.preventDefault();
    choosePictures([...event.dataTransfer.files]);
  });
}

page.pane = new TextPane($('console'), () => page.beep(), progressFromConsole);
if (window.location.protocol === 'file:') {
  page.setState('broken');
  updateForm();
  setStatus('This page must come from a web server, not from a file on disk: run make serve-web in the VERIX ' +
            'source folder and open http://127.0.0.1:8000/ (or put this folder on any web server).');
} else {
  listenForPictures();
  updateForm();
  createVerix({verixPage: page, printErr: (line) => page.errorLine(line)}).then(startPage, (error) => {
    page.setState('broken');
    updateForm();
    setStatus(`VERIX could not be loaded: ${error}`);
  });
}
