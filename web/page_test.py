#!/usr/bin/env python3
"""VERIX in a web page, run in headless Chromium against the native program.

Serves the page with `make serve-web` on 127.0.0.1, loads it once, and runs
VERIX in it as a person would: choosing the picture, the card and the
options, pressing Run, a key or a click on the screen. Every run is checked
against the native verix-pc running the command line the page shows: the
same console text, the same screen in the canvas, the same GIF bytes in the
downloaded file. The page stays loaded from run to run, so every run is
also the next run on a page that has run before.

    page_test.py --native-build build --web-build build-web
"""

import argparse
import base64
import io
import os
import re
import shlex
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request
import zipfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select, WebDriverWait

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SERVER_START_S = 300  # make serve-web may have the page to build first
STEP_S = 60           # any one run, load or download
POLL_S = 0.01

OPTIONS = None  # the command line's, set in main


class NativeRun:
    """verix-pc running a command line the page shows, on the same input
    under the name the command line gives it; for a picture after the first
    of several, under that picture's name (`name`)."""

    def __init__(self, command, input_path, folder, name=None):
        words = shlex.split(re.sub(r' \(and so for each of the \d+ pictures\)$', '', command))
        assert words[0] == 'verix-pc', command
        split = words.index('--')
        arguments = words[split + 1:]
        if name is not None:
            stem = name[:-len('.tga')]
            arguments = [name] + [f'-o{stem}.gif' if word.startswith('-o') else word for word in arguments[1:]]
        os.makedirs(folder)
        shutil.copyfile(input_path, os.path.join(folder, arguments[0]))
        program = os.path.join(OPTIONS.native_build, 'tools', 'verix-pc')
        done = subprocess.run([program, *words[1:split], '--screenshot=screen.ppm', '--', *arguments],
                              cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
        self.status = done.returncode
        self.text = done.stdout.decode('utf-8', errors='replace')
        self.errors = done.stderr.decode('utf-8', errors='replace').splitlines()
        gif = next((word[2:] for word in arguments if word.startswith('-o')), None)
        self.gif = read_if_there(os.path.join(folder, gif)) if gif else None
        self.screen = read_ppm(os.path.join(folder, 'screen.ppm'))


def read_if_there(path):
    if not os.path.exists(path):
        return None
    with open(path, 'rb') as file:
        return file.read()


def read_ppm(path):
    """(width, height, RGB bytes) of a binary PPM as verix-pc writes it."""
    data = read_if_there(path)
    if data is None:
        return None
    header = re.match(rb'P6\s(\d+)\s(\d+)\s255\s', data)
    assert header, path
    return int(header[1]), int(header[2]), data[header.end():]


def free_port():
    with socket.socket() as probe:
        probe.bind(('127.0.0.1', 0))
        return probe.getsockname()[1]


def chromium_options(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which('chromium')
    for flag in ('--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                 '--disable-component-update', '--disable-sync', '--window-size=1280,1400',
                 '--user-data-dir=' + profile):
        options.add_argument(flag)
    # Chromium's sandbox cannot start as root.
    if os.geteuid() == 0:
        options.add_argument('--no-sandbox')
    return options


def targa_header(width, height, image_type=2):
    """The 18 bytes of a 24-bit TARGA header, bottom row first."""
    return (bytes([0, 0, image_type]) + bytes(9) + width.to_bytes(2, 'little') + height.to_bytes(2, 'little') +
            bytes([24, 0]))


def picture_rows(width, height):
    """The rows of a smooth picture with many colours, blue, green, red."""
    rows = []
    for y in range(height):
        green = y * 255 // max(height - 1, 1)
        rows.append(bytes(v for x in range(width) for v in ((x * 255 // max(width - 1, 1)) ^ (y & 15), green,
                                                            ((x + y) * 7) & 255)))
    return rows


def write_targa(path, width, height):
    """A plain 24-bit TARGA file of a smooth picture with many colours."""
    with open(path, 'wb') as file:
        file.write(targa_header(width, height) + b''.join(picture_rows(width, height)))


def rle_targa(width, height):
    """The same picture RLE-compressed (type 10): a run packet for each pair
    of pixels alike, raw packets for the rest."""
    data = bytearray(targa_header(width, height, 10))
    for row in picture_rows(width, height):
        pixels = [row[i:i + 3] for i in range(0, len(row), 3)]
        x = 0
        while x < len(pixels):
            if x + 1 < len(pixels) and pixels[x] == pixels[x + 1]:
                data += bytes([0x80 | 1]) + pixels[x]
                x += 2
            else:
                count = 1
                while x + count < len(pixels) and count < 128 and not (
                        x + count + 1 < len(pixels) and pixels[x + count] == pixels[x + count + 1]):
                    count += 1
                data += bytes([count - 1]) + b''.join(pixels[x:x + count])
                x += count
    return bytes(data)


# Once, as the screen next turns to graphics, `ACTION` (JavaScript), so
# that it comes while the picture is drawn however quickly this machine
# draws it.
AS_GRAPHICS_BEGIN = """
const page = window.verixPage;
const screenChanged = page.screenChanged;
page.screenChanged = function (graphics) {
  screenChanged.call(this, graphics);
  if (!graphics) return;
  this.screenChanged = screenChanged;
  ACTION;
};
"""

# The drawing held at the program's first turn in graphics mode, until
# window.releaseDrawing() is called; verixPage.held is set meanwhile.
HOLD_AT_GRAPHICS = """
const page = window.verixPage;
const screenChanged = page.screenChanged;
const pause = page.pause;
page.held = undefined;
page.screenChanged = function (graphics) {
  screenChanged.call(this, graphics);
  if (!graphics) return;
  this.screenChanged = screenChanged;
  const held = new Promise((resolve) => { window.releaseDrawing = resolve; });
  this.pause = function (ms) {
    this.pause = pause;
    this.held = held;
    return held.then(() => pause.call(this, ms));
  };
};
"""

# The run held at its first turn with the console counting a pass (" *
# Pass 1, Color Sensing: % 45"), until window.releaseDrawing() is called;
# verixPage.heldAt is then [the pass, its percentage].
HOLD_IN_A_PASS = """
const page = window.verixPage;
const pause = page.pause;
page.heldAt = undefined;
page.pause = function (ms) {
  const line = /^ \\* ([^:]+): % *(\\d+)$/.exec(this.pane.currentLine());
  if (line === null) return pause.call(this, ms);
  this.pause = pause;
  this.heldAt = [line[1], Number(line[2])];
  return new Promise((resolve) => { window.releaseDrawing = resolve; }).then(() => pause.call(this, ms));
};
"""

# How many pixels of the top line in the console's view are cut off, or
# null when it is whole.
FIRST_LINE_CUT = """
const pane = document.getElementById('console');
const view = pane.getBoundingClientRect();
const range = document.createRange();
range.selectNodeContents(pane);
for (const line of range.getClientRects()) {
  if (line.bottom <= view.top + 0.5) continue;
  return line.top >= view.top - 0.5 ? null : view.top - line.top;
}
return null;
"""

# Ways to stop a run while it draws: (what, JavaScript).
STOPS = [
    ('a key on the focused screen', "const screen = document.getElementById('screen'); screen.focus(); "
                                    "screen.dispatchEvent(new KeyboardEvent('keydown', {key: 'x', bubbles: true}))"),
    ('Escape elsewhere', "document.body.focus(); "
                         "document.body.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true}))"),
    ('the Stop button', "document.getElementById('stop').click()"),
]

CANVAS_RGB = """
const canvas = document.getElementById('screen');
const rgba = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
let text = '';
for (let i = 0; i < rgba.length; i += 4) text += String.fromCharCode(rgba[i], rgba[i + 1], rgba[i + 2]);
return [canvas.width, canvas.height, btoa(text)];
"""

SCREEN_IN_VIEW = """(() => {
  const box = document.getElementById('screen').getBoundingClientRect();
  return box.left >= 0 && box.top >= 0 && box.right <= window.innerWidth && box.bottom <= window.innerHeight;
})()"""

BOX = """
const box = document.getElementById(arguments[0]).getBoundingClientRect();
return [box.left, box.top, box.right, box.bottom, window.innerWidth, window.innerHeight];
"""

# The same for the element a CSS selector finds.
BOX_OF = """
const box = document.querySelector(arguments[0]).getBoundingClientRect();
return [box.left, box.top, box.right, box.bottom, window.innerWidth, window.innerHeight];
"""


def in_viewport(box):
    left, top, right, bottom, width, height = box
    return left >= 0 and top >= 0 and right <= width and bottom <= height and right > left and bottom > top


class WebPageTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix='verix-web-test-')
        cls.downloads = os.path.join(cls.scratch, 'downloads')
        os.makedirs(cls.downloads)
        cls.sample = os.path.join(cls.scratch, 'sample.tga')
        subprocess.run([os.path.join(OPTIONS.native_build, 'tools', 'make-sample-picture'), cls.sample], check=True)
        cls.runs = 0

        port = free_port()
        cls.url = f'http://127.0.0.1:{port}/'
        cls.server_log = open(os.path.join(cls.scratch, 'server.log'), 'wb')
        cls.server = subprocess.Popen(
            ['make', '-s', '--no-print-directory', 'serve-web', f'WEB_PORT={port}',
             f'WEB_BUILD={os.path.abspath(OPTIONS.web_build)}'],
            cwd=ROOT, stdout=cls.server_log, stderr=subprocess.STDOUT, start_new_session=True)
        deadline = time.monotonic() + SERVER_START_S
        while True:
            try:
                urllib.request.urlopen(cls.url, timeout=1).close()
                break
            except OSError:
                if cls.server.poll() is not None or time.monotonic() > deadline:
                    cls.stopServer()
                    raise RuntimeError('make serve-web did not serve the page; see ' + cls.server_log.name)
                time.sleep(0.2)

        cls.driver = webdriver.Chrome(service=Service(shutil.which('chromedriver')),
                                      options=chromium_options(os.path.join(cls.scratch, 'profile')))
        cls.driver.execute_cdp_cmd('Browser.setDownloadBehavior',
                                   {'behavior': 'allow', 'downloadPath': cls.downloads})
        cls.loadPage()

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.stopServer()
        shutil.rmtree(cls.scratch, ignore_errors=True)

    @classmethod
    def stopServer(cls):
        # The server and make are in a process group of their own.
        if cls.server.poll() is None:
            os.killpg(cls.server.pid, signal.SIGTERM)
            cls.server.wait()
        cls.server_log.close()

    @classmethod
    def loadPage(cls):
        cls.driver.get(cls.url)
        cls.waitFor("verixPage.state === 'idle'")

    @classmethod
    def waitFor(cls, condition, timeout=STEP_S):
        WebDriverWait(cls.driver, timeout, poll_frequency=POLL_S).until(
            lambda driver: driver.execute_script('return ' + condition), condition)

    def tearDown(self):
        # Every test leaves the page as a person would find it.
        self.driver.execute_cdp_cmd('Emulation.setCPUThrottlingRate', {'rate': 1})
        self.driver.execute_cdp_cmd('Emulation.clearDeviceMetricsOverride', {})
        if self.js('window.releaseDrawing') is not None:
            self.driver.execute_script('window.releaseDrawing()')
        if not self.driver.current_url.startswith(self.url) or self.js('verixPage.state') != 'idle':
            self.loadPage()
        self.driver.execute_script('window.scrollTo(0, 0)')

    def js(self, expression):
        return self.driver.execute_script('return ' + expression)

    def element(self, id_):
        return self.driver.find_element(By.ID, id_)

    def picture(self, name, width, height):
        path = os.path.join(self.scratch, name)
        if not os.path.exists(path):
            write_targa(path, width, height)
        return path

    # --- What a person does on the page ----------------------------------

    def choose(self, picture):
        """The sample (None), a file through the file chooser, or a list of
        files chosen together."""
        self.driver.execute_script("document.getElementById('chosen').textContent = ''")
        if picture is None:
            self.element('sample').click()
            start = 'sample.tga'
        elif isinstance(picture, list):
            self.element('file').send_keys('\n'.join(picture))
            start = f'{len(picture)} pictures'
        else:
            self.element('file').send_keys(picture)
            start = os.path.basename(picture)
        self.waitFor(f"document.getElementById('chosen').textContent.startsWith({start!r})")

    def setOptions(self, card, memory_kb, mode, width=None, gif=True):
        Select(self.element('card')).select_by_value(card)
        Select(self.element('memory')).select_by_value(str(memory_kb))
        Select(self.element('mode')).select_by_value(str(mode))
        self.element('width').clear()
        if width is not None:
            self.element('width').send_keys(str(width))
        if self.element('gif').is_selected() != gif:
            self.element('gif').click()

    def startRun(self, picture):
        """Runs the command line the page shows natively, then presses Run;
        returns the native run."""
        WebPageTest.runs += 1
        native = NativeRun(self.element('command').text, picture or self.sample,
                           os.path.join(self.scratch, f'native-{self.runs}'))
        self.element('run').click()
        return native

    def sendKey(self, key, code, key_code, text=''):
        """A key through the browser's own input, as the keyboard gives it,
        to whatever has the focus."""
        for kind, typed in (('keyDown', text), ('keyUp', '')):
            self.driver.execute_cdp_cmd('Input.dispatchKeyEvent', {'type': kind, 'key': key, 'code': code,
                                                                  'text': typed, 'windowsVirtualKeyCode': key_code})

    def pressKey(self):
        """A key on the screen, which a person gives the keyboard first."""
        self.driver.execute_script("document.getElementById('screen').focus()")
        self.sendKey('x', 'KeyX', 88, 'x')

    def finishRun(self):
        self.waitFor("verixPage.state === 'idle'")
        return self.js('verixPage.lastStatus')

    def waitForTheDrawing(self):
        self.waitFor("verixPage.state === 'waiting'")

    def canvas(self):
        width, height, rgb = self.driver.execute_script(CANVAS_RGB)
        return width, height, base64.b64decode(rgb)

    def downloadGif(self, link=None):
        """The file a download link gives: the last GIF's unless told."""
        for name in os.listdir(self.downloads):
            os.remove(os.path.join(self.downloads, name))
        if link is None:
            link = self.driver.find_elements(By.CSS_SELECTOR, '#gifs .gif-link')[-1]
        link.click()
        deadline = time.monotonic() + STEP_S
        while time.monotonic() < deadline:
            names = os.listdir(self.downloads)
            if len(names) == 1 and not names[0].endswith('.crdownload'):
                with open(os.path.join(self.downloads, names[0]), 'rb') as file:
                    return names[0], file.read()
            time.sleep(POLL_S)
        self.fail('the GIF was not downloaded')

    def gifLinks(self):
        """The names the GIFs of the last Run are offered under."""
        return self.js("[...document.querySelectorAll('#gifs .gif-link')].map((link) => link.download)")

    def assertSameBytes(self, actual, expected, what):
        # assertEqual would try to draw a diff of megabytes.
        if actual == expected:
            return
        if actual is None or expected is None:
            self.fail(f'{what}: {"no" if actual is None else len(actual)} bytes against '
                      f'{"no" if expected is None else len(expected)}')
        at = next((i for i, (a, b) in enumerate(zip(actual, expected)) if a != b), min(len(actual), len(expected)))
        self.fail(f'{what}: {len(actual)} bytes against {len(expected)}, the first difference at byte {at}')

    def assertCanvasShows(self, screen):
        width, height, rgb = self.canvas()
        self.assertEqual((width, height), screen[:2])
        self.assertSameBytes(rgb, screen[2], 'the canvas against the native screen')

    def status(self):
        return self.element('status').text

    def viewport(self, width, height):
        self.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
            'width': width, 'height': height, 'deviceScaleFactor': 1, 'mobile': width < 600})

    # --- The tests -------------------------------------------------------

    def test_runs_show_write_and_print_what_the_native_program_does(self):
        # (picture, card, memory, mode, -x, how the closing wait is answered);
        # the picture None is the page's own sample, against the native one.
        # A name with a space is quoted on the command line and kept as it
        # is in the text.
        spaced = os.path.join(self.scratch, 'my sample.tga')
        shutil.copyfile(self.sample, spaced)
        cases = [
            (None, 'vesa', 2048, 2, None, 'key'),
            (self.sample, 'paradise', 256, 2, None, 'click'),
            (self.sample, 'everex', 1024, 2, None, 'key'),
            (spaced, 'paradise', 256, 4, 360, 'click'),
        ]
        for picture, card, memory_kb, mode, width, answer in cases:
            with self.subTest(card=card, memory_kb=memory_kb, mode=mode, width=width):
                self.choose(picture)
                self.setOptions(card, memory_kb, mode, width)
                native = self.startRun(picture)
                self.assertEqual(native.status, 0, native.text)

                self.waitForTheDrawing()
                self.assertCanvasShows(native.screen)
                # The GIF is closed before the closing wait: it is offered
                # during it, whole.
                name, gif = self.downloadGif()
                self.assertEqual(name, os.path.basename(picture or self.sample)[:-len('.tga')] + '.gif')
                self.assertSameBytes(gif, native.gif, 'the GIF downloaded during the wait against the native one')
                self.waitFor("document.querySelector('#gifs .gif-image').naturalWidth === "
                             f"{int.from_bytes(native.gif[6:8], 'little')}")
                self.assertEqual(self.js('verixPage.state'), 'waiting', 'the wait ended without a key')
                if answer == 'key':
                    self.pressKey()
                else:
                    self.element('screen').click()
                self.assertEqual(self.finishRun(), 0)

                self.assertEqual(self.js('verixPage.plainText()'), native.text)
                self.assertRegex(self.status(), r'^Done in \d+\.\d+ s\.$')
                self.assertSameBytes(self.downloadGif()[1], native.gif, 'the GIF after the run')

    def test_a_key_to_verix_or_stop_while_the_picture_is_drawn_stops_the_run(self):
        for what, action in STOPS:
            with self.subTest(what):
                self.choose(None)
                self.setOptions('vesa', 2048, 2, width=1500)
                self.driver.execute_script(AS_GRAPHICS_BEGIN.replace('ACTION', action))
                native = self.startRun(None)
                self.assertEqual(self.finishRun(), 0)

                self.assertIsNone(self.js('verixPage.finishedMs'), 'the key came only after the picture was finished')
                self.assertEqual(self.js('verixPage.screen'), 'text')
                # Natively, a key during the drawing ends the text at the adapter line.
                line = native.text.index('\nDisplay detected:')
                self.assertEqual(self.js('verixPage.plainText()'), native.text[:native.text.index('\n', line + 1) + 1])
                self.assertRegex(self.status(), r'^Stopped by a key after \d+\.\d+ s\.$')
                # The GIF holds what was written before the key: the start of
                # the whole one, never under the whole one's name.
                name, gif = self.downloadGif()
                self.assertEqual(name, 'sample-partial.gif')
                self.assertTrue(0 < len(gif) < len(native.gif) and native.gif.startswith(gif),
                                f'{len(gif)} bytes that are not the start of the native {len(native.gif)}')
                self.assertIn('Incomplete', self.driver.find_element(By.CSS_SELECTOR, '#gifs .result-note').text)

    def test_page_keys_away_from_the_screen_stay_the_pages_while_it_draws(self):
        # A phone-wide page is long enough to scroll. The drawing is held at
        # its first turn, so the keys come while it draws.
        self.viewport(390, 844)
        self.choose(None)
        self.setOptions('vesa', 2048, 2)
        self.driver.execute_script(HOLD_AT_GRAPHICS)
        native = self.startRun(None)
        self.waitFor('window.verixPage.held !== undefined')
        self.driver.execute_script('document.activeElement.blur()')
        before = self.js('window.scrollY')
        self.sendKey('PageDown', 'PageDown', 34)
        self.sendKey(' ', 'Space', 32, ' ')
        self.sendKey('ArrowDown', 'ArrowDown', 40)
        self.waitFor(f'window.scrollY > {before}')
        self.assertEqual(self.js('verixPage.keys'), [], 'page keys went to VERIX')
        self.driver.execute_script('window.releaseDrawing()')

        self.waitForTheDrawing()
        self.assertSameBytes(self.downloadGif()[1], native.gif, 'the GIF against the native one')
        self.pressKey()
        self.assertEqual(self.finishRun(), 0)
        self.assertEqual(self.js('verixPage.plainText()'), native.text)

    def test_the_screen_fits_the_window_and_the_gif_is_in_view_when_the_run_ends(self):
        # (width, height, whether the console's first lines fit below the
        # screen): a desktop, phones upright, a phone held sideways, and the
        # desktop zoomed to 200 % (half as many CSS pixels each way).
        for width, height, console_below in ((1280, 900, True), (414, 896, True), (390, 844, True),
                                             (360, 740, True), (844, 390, False), (640, 450, False)):
            with self.subTest(width=width, height=height):
                self.viewport(width, height)
                self.driver.execute_script('window.scrollTo(0, 0)')
                page_width = self.js('document.documentElement.scrollWidth')
                self.choose(None)
                self.setOptions('vesa', 2048, 2)
                self.driver.execute_script(HOLD_AT_GRAPHICS)
                native = self.startRun(None)
                # The page scrolls by itself; the test only looks, while the
                # picture is being drawn.
                self.waitFor('window.verixPage.held !== undefined')
                try:
                    self.waitFor(SCREEN_IN_VIEW)
                    in_view = True
                except TimeoutException:
                    in_view = False
                drawing = {id_: self.driver.execute_script(BOX, id_) for id_ in ('screen', 'status', 'stop')}
                self.driver.execute_script('window.releaseDrawing()')
                self.waitForTheDrawing()
                self.waitFor(SCREEN_IN_VIEW)
                _, console_top, _, _, _, inner_height = self.driver.execute_script(BOX, 'console')
                drawn_width = self.js('document.documentElement.scrollWidth')
                self.pressKey()
                self.assertEqual(self.finishRun(), 0)
                link = self.driver.execute_script(BOX_OF, '#gifs .gif-link')

                self.assertLessEqual(page_width, width, 'the page is wider than the screen')
                self.assertTrue(in_view, f'the screen is out of view: {drawing["screen"]}')
                for id_, box in drawing.items():
                    self.assertTrue(in_viewport(box), f'{id_} out of view while drawing: {box}')
                if console_below:
                    self.assertLess(console_top + 60, inner_height, 'the text pane is out of view')
                self.assertLessEqual(drawn_width, width, 'the page with a picture is wider than the screen')
                self.assertTrue(in_viewport(link), f"the GIF's download is out of view: {link}")
                self.assertEqual(self.js('verixPage.plainText()'), native.text)

    def test_a_1500_picture_at_a_quarter_of_the_cpu_takes_at_most_six_times_as_long(self):
        # Times are the page's own, from Run to the finished picture; the
        # best of two of each, after a first run that warms the module up.
        picture = self.picture('large.tga', 1500, 1500)
        self.choose(picture)
        self.setOptions('vesa', 2048, 2)
        took = {}
        for rate in (1, 1, 1, 4, 4):
            with self.subTest(rate=rate):
                native = self.startRun(picture)
                self.driver.execute_cdp_cmd('Emulation.setCPUThrottlingRate', {'rate': rate})
                self.waitForTheDrawing()
                self.driver.execute_cdp_cmd('Emulation.setCPUThrottlingRate', {'rate': 1})
                ms = self.js('verixPage.finishedMs - verixPage.startedMs')
                took.setdefault(rate, []).append(ms)
                # Drawn a band of rows at a time, the canvas still ends as
                # the native screen.
                self.assertCanvasShows(native.screen)
                self.pressKey()
                self.assertEqual(self.finishRun(), 0)
        full, quarter = min(took[1][1:]), min(took[4])
        print(f'\n1500 x 1500: {full:.0f} ms at full speed, {quarter:.0f} ms at a quarter '
              f'({quarter / full:.1f} times)', file=sys.stderr)
        self.assertLessEqual(quarter, 6 * full)

    def test_bad_files_give_the_native_message_in_plain_words_and_the_next_run_works(self):
        empty = os.path.join(self.scratch, 'bad.tga')
        with open(empty, 'wb'):
            pass
        png = os.path.join(self.scratch, 'holiday.png')
        with open(png, 'wb') as file:
            file.write(b'\x89PNG\r\n\x1a\n' + bytes(64))
        huge = os.path.join(self.scratch, 'huge.tga')
        with open(huge, 'wb') as file:
            file.write(targa_header(65535, 65535) + bytes(64))
        tall = self.picture('tall.tga', 100, 2000)
        wide = self.picture('wide.tga', 2000, 100)
        # The largest width each fits at, as the program scales: height
        # width * rows / columns, at most 1500 each way.
        fits = {name: max(x for x in range(1, 1501) if x * rows // columns <= 1500)
                for name, columns, rows in (('tall', 100, 2000), ('wide', 2000, 100))}
        cases = [
            (empty, "Something's not right...", 'bad.tga is an empty file (0 bytes): there is no picture in it.'),
            (png, 'holiday.png is not a TARGA file!', 'holiday.png is not a TARGA file: VERIX reads TARGA pictures only.'),
            # Sizes are signed 16-bit numbers, and a row's bytes too.
            (huge, "Something's not right...", 'huge.tga is 65535 x 65535 pixels by its header: VERIX reads pictures '
                                               f'of at most {32767 // 3} x 32767, and shows them at most 1500 x 1500.'),
            (tall, 'Too tall!', 'tall.tga is 100 x 2000: taller than the 1500 rows VERIX shows. Scaled to '
                                f'{fits["tall"]} pixels across or less it fits: put {fits["tall"]} in "Scale to".'),
            (wide, 'Too wide! Use -x1500 or less.', 'wide.tga is 2000 x 100: wider than the 1500 pixels VERIX shows. '
                                                    f'Scaled to {fits["wide"]} pixels across or less it fits: put '
                                                    f'{fits["wide"]} in "Scale to".'),
        ]
        for picture, message, status in cases:
            with self.subTest(picture=os.path.basename(picture)):
                self.choose(picture)
                self.setOptions('vesa', 2048, 2)
                native = self.startRun(picture)
                self.assertEqual(native.status, 1)
                self.assertEqual(self.finishRun(), 1)
                self.assertEqual(self.js('verixPage.plainText()'), native.text)
                self.assertIn(f'\nAbnormal program termination:\n{message}\n', native.text)
                banner = native.text[native.text.index('\nAbnormal program termination:\n'):]
                self.assertEqual(
                    self.js("[...document.querySelectorAll('#console .yellow')].map(s => s.textContent)"),
                    banner.split('\n')[1:-2], 'the banner is not all yellow')
                self.assertEqual(self.status(), status)
                self.assertEqual(self.gifLinks(), [], 'a GIF after a fatal error')
                self.assertEqual(self.js("document.getElementById('screen').getContext('2d')"
                                         ".getImageData(0, 0, 1, 1).data[3]"), 0, 'a picture after a fatal error')
                self.assertEqual(self.element('screen-caption').text, 'No picture: VERIX ended before it drew one.')
                self.assertEqual(self.driver.find_element(By.CSS_SELECTOR, '#gifs .result-note').text, status)
                # Where a width fits, the focus is in its field, for the
                # next step; otherwise on choosing another picture.
                self.assertEqual(self.js('document.activeElement.id'), 'width' if 'Scale to' in status else 'file')

        # The width the message gives works, and is the largest that does.
        for picture, name in ((tall, 'tall'), (wide, 'wide')):
            with self.subTest(picture=name, width=fits[name]):
                self.choose(picture)
                self.setOptions('vesa', 2048, 2, width=fits[name])
                native = self.startRun(picture)
                self.waitForTheDrawing()
                self.assertSameBytes(self.downloadGif()[1], native.gif, 'the GIF against the native one')
                self.pressKey()
                self.assertEqual(self.finishRun(), 0)
                self.assertEqual(self.js('verixPage.plainText()'), native.text)
                if name == 'tall':
                    self.setOptions('vesa', 2048, 2, width=fits[name] + 1)
                    self.assertEqual(self.startRun(picture).status, 1)
                    self.assertEqual(self.finishRun(), 1)

        self.choose(None)
        self.setOptions('vesa', 2048, 7, gif=False)
        native = self.startRun(None)
        self.waitForTheDrawing()
        self.pressKey()
        self.assertEqual(self.finishRun(), 0)
        self.assertEqual(self.js('verixPage.plainText()'), native.text)
        self.assertEqual(self.gifLinks(), [], 'a GIF from a run without -o')

    def test_what_verix_writes_on_standard_error_is_on_the_page(self):
        # Files that end early, plain and RLE: whatever the native program
        # writes on standard error, the page shows under the picture's name.
        cut = os.path.join(self.scratch, 'cut.tga')
        whole = self.picture('whole.tga', 64, 512)
        with open(whole, 'rb') as source, open(cut, 'wb') as file:
            file.write(source.read()[:18 + 64 * 3 * 341])
        cut_rle = os.path.join(self.scratch, 'cut-rle.tga')
        data = rle_targa(64, 512)
        with open(cut_rle, 'wb') as file:
            file.write(data[:len(data) // 3])
        for picture in (cut, cut_rle):
            with self.subTest(picture=os.path.basename(picture)):
                self.choose(picture)
                self.setOptions('vesa', 2048, 2)
                native = self.startRun(picture)
                self.assertTrue(native.errors, 'nothing on standard error natively, so the test shows nothing')
                self.waitForTheDrawing()
                self.pressKey()
                self.assertEqual(self.finishRun(), native.status)
                self.assertEqual(self.js('verixPage.plainText()'), native.text)
                self.assertEqual(self.js("[...document.querySelectorAll('#gifs .result-errors li')]"
                                         ".map((line) => line.textContent)"), native.errors)
                self.assertEqual(self.js('verixPage.runs[0].errors'), native.errors)
                self.assertSameBytes(self.downloadGif()[1], native.gif, 'the GIF against the native one')

    def test_a_picture_chosen_while_verix_loads_runs_when_it_is_ready(self):
        # A slow link, as the DevTools protocol makes one: the form is there
        # long before the module is.
        self.driver.execute_cdp_cmd('Network.enable', {})
        self.driver.execute_cdp_cmd('Network.setCacheDisabled', {'cacheDisabled': True})
        self.driver.execute_cdp_cmd('Network.emulateNetworkConditions', {
            'offline': False, 'latency': 150, 'downloadThroughput': 1.6e6 / 8, 'uploadThroughput': 1.6e6 / 8})
        try:
            self.driver.get(self.url)
            self.assertEqual(self.js('verixPage.state'), 'loading', 'VERIX came before the test could choose')
            self.element('file').send_keys(self.sample)
            self.waitFor("document.getElementById('chosen').textContent.startsWith('sample.tga')")
            self.assertEqual(self.js('verixPage.state'), 'loading')
            self.assertEqual(self.status(), 'Loading VERIX…')
            self.assertIn('it runs as soon as VERIX is loaded', self.element('chosen').text)
            self.assertFalse(self.element('run').is_enabled())
        finally:
            self.driver.execute_cdp_cmd('Network.emulateNetworkConditions', {
                'offline': False, 'latency': 0, 'downloadThroughput': -1, 'uploadThroughput': -1})
            self.driver.execute_cdp_cmd('Network.setCacheDisabled', {'cacheDisabled': False})
            self.driver.execute_cdp_cmd('Network.disable', {})
        # The run starts by itself once VERIX is ready, with the options the
        # form then shows.
        self.waitForTheDrawing()
        native = NativeRun(self.element('command').text, self.sample, os.path.join(self.scratch, 'native-loading'))
        self.assertCanvasShows(native.screen)
        self.assertSameBytes(self.downloadGif()[1], native.gif, 'the GIF against the native one')
        self.pressKey()
        self.assertEqual(self.finishRun(), 0)
        self.assertEqual(self.js('verixPage.plainText()'), native.text)

    def test_the_first_tab_of_a_run_reaches_stop_and_the_focused_screen_says_where_keys_go(self):
        self.choose(None)
        self.setOptions('vesa', 2048, 2)
        self.driver.execute_script(HOLD_AT_GRAPHICS)
        self.startRun(None)
        self.waitFor('window.verixPage.held !== undefined')
        # Run's click leaves the focus on the status line, whose next stop is Stop.
        self.assertEqual(self.js('document.activeElement.id'), 'status')
        self.sendKey('Tab', 'Tab', 9)
        self.waitFor("document.activeElement.id === 'stop'")
        self.assertFalse(self.element('keys-badge').is_displayed(), 'the screen says it has the keys without them')
        self.assertEqual(self.js('verixPage.keys'), [], 'Tab went to VERIX')
        # The screen, given the keyboard, says so while drawing and while
        # the finished picture waits.
        self.element('screen').click()
        self.assertEqual(self.js('document.activeElement.id'), 'screen')
        self.driver.execute_script('window.releaseDrawing()')
        for state in ('running', 'waiting'):
            with self.subTest(state=state):
                if state == 'waiting':
                    self.waitForTheDrawing()
                self.assertTrue(self.element('keys-badge').is_displayed(), 'the focused screen does not say so')
                self.assertEqual(self.element('keys-badge').text, 'Keys go to VERIX')
                style, width = self.js("(() => { const s = getComputedStyle(document.getElementById('screen')); "
                                       "return [s.outlineStyle, parseFloat(s.outlineWidth)]; })()")
                self.assertEqual(style, 'solid')
                self.assertGreaterEqual(width, 2)
        # Tab back to Stop, and Space presses it: the wait ends.
        self.driver.execute_script("document.getElementById('stop').focus()")
        self.sendKey(' ', 'Space', 32, ' ')
        self.finishRun()
        self.assertEqual(self.js('verixPage.outcome'), 'done')

    def test_one_line_says_what_is_chosen_and_that_it_is_ready(self):
        self.assertEqual(self.js("getComputedStyle(document.getElementById('file')).opacity"), '0',
                         "the browser's own line on the chosen file shows")
        picture = self.picture('big1500.tga', 1500, 1500)
        self.choose(picture)
        chosen = self.element('chosen').text
        self.assertEqual(chosen, f'big1500.tga: 1500 x 1500, 24-bit, uncompressed; {os.path.getsize(picture):,} bytes: '
                                 'ready to run.')
        self.assertEqual(self.status(), 'Ready to run.')
        self.assertTrue(self.element('run').is_enabled())
        rle = os.path.join(self.scratch, 'packed.tga')
        with open(rle, 'wb') as file:
            file.write(rle_targa(200, 150))
        self.choose([rle, self.sample])
        self.assertEqual(self.element('chosen').text, '2 pictures: ready to run.')
        self.assertEqual(
            self.js("[...document.querySelectorAll('#chosen-list li')].map((item) => item.textContent)"),
            [f'packed.tga: 200 x 150, 24-bit, RLE; {os.path.getsize(rle):,} bytes',
             f'sample.tga: 640 x 480, 24-bit, uncompressed; {os.path.getsize(self.sample):,} bytes'])
        self.assertEqual(self.element('run').accessible_name, 'Run VERIX on the 2 pictures')

    def test_the_fields_take_whole_numbers_in_the_programs_ranges_and_empty_is_the_default(self):
        self.choose(None)
        self.setOptions('vesa', 2048, 2)
        for field, bad, good, option in (('width', ('1e3', '12.5', '-3', '0', '1501', 'abc'), '640', '-x640'),
                                         ('granularity', ('0', '65', '6e1', 'x'), '16', '--vesa-granularity=16')):
            for text in bad:
                with self.subTest(field=field, text=text):
                    self.element(field).clear()
                    self.element(field).send_keys(text)
                    message = self.element(f'{field}-error')
                    self.assertTrue(message.is_displayed(), 'no message beside the field')
                    self.assertRegex(message.text, r'^(A whole number from|From) \d+ to \d+, or empty for ')
                    self.assertEqual(self.element(field).get_attribute('aria-invalid'), 'true')
                    self.assertFalse(self.element('run').is_enabled(), 'Run with a value the program does not take')
                    self.assertNotIn(option.replace(good, text), self.element('command').text.split())
            with self.subTest(field=field, text=good):
                self.element(field).clear()
                self.element(field).send_keys(good)
                self.assertFalse(self.element(f'{field}-error').is_displayed())
                self.assertIn(option, self.element('command').text.split())
                self.assertTrue(self.element('run').is_enabled())
            self.element(field).clear()
        # Empty: the picture as it is, and the program's own 64 KB.
        words = self.element('command').text.split()
        self.assertIn('--vesa-granularity=64', words)
        self.assertFalse([word for word in words if word.startswith('-x')])
        native = self.startRun(None)
        self.waitForTheDrawing()
        self.pressKey()
        self.assertEqual(self.finishRun(), 0)
        self.assertEqual(self.js('verixPage.plainText()'), native.text)

    def runSeveral(self, names, paths, start):
        """Runs several pictures chosen together (by `start`), answering the
        last one's wait; returns the native runs of the good ones by name."""
        counts = 'window.countsSeen = []; new MutationObserver(() => countsSeen.push(' \
                 "document.getElementById('count').textContent)).observe(document.getElementById('count'), " \
                 '{childList: true, characterData: true, subtree: true});'
        self.driver.execute_script(counts)
        start()
        self.waitFor(f"document.getElementById('chosen').textContent.startsWith('{len(names)} pictures')")
        self.setOptions('paradise', 512, 2)
        command = self.element('command').text
        natives = {}
        for name, path in zip(names, paths):
            WebPageTest.runs += 1
            natives[name] = NativeRun(command, path, os.path.join(self.scratch, f'native-{self.runs}'), name)
        self.element('run').click()
        # Every picture but the last goes on by itself; the last waits.
        self.waitFor(f'verixPage.runs.length === {len(names) - 1} && verixPage.state === "waiting"')
        self.pressKey()
        self.finishRun()
        return natives

    def assertSeveralRan(self, names, natives):
        runs = self.js('verixPage.runs')
        self.assertEqual([run['name'] for run in runs], names)
        for run in runs:
            self.assertEqual(run['text'], natives[run['name']].text, run['name'])
        self.assertEqual(self.js('countsSeen.filter((text, i) => text !== "" && text !== countsSeen[i - 1])'),
                         [f'{i + 1} of {len(names)}' for i in range(len(names))])
        # One zip of all of them, its download the focus: the user's next step.
        self.assertEqual(self.js('document.activeElement.id'), 'zip')
        gifs = {}
        for link in self.driver.find_elements(By.CSS_SELECTOR, '#gifs .gif-link'):
            name, gif = self.downloadGif(link)
            gifs[name] = gif
        good = [name for name in names if natives[name].gif is not None and natives[name].status == 0]
        self.assertEqual(sorted(gifs), sorted(name[:-len('.tga')] + '.gif' for name in good))
        for name in good:
            self.assertSameBytes(gifs[name[:-len('.tga')] + '.gif'], natives[name].gif, name)
        self.assertEqual(self.element('zip').accessible_name, f'Download all {len(good)} GIFs as one zip')
        zip_name, zipped = self.downloadGif(self.element('zip'))
        self.assertEqual(zip_name, 'verix-gifs.zip')
        with zipfile.ZipFile(io.BytesIO(zipped)) as archive:
            self.assertEqual(sorted(archive.namelist()), sorted(gifs))
            for name, gif in gifs.items():
                self.assertSameBytes(archive.read(name), gif, f'{name} in the zip')

    def test_several_pictures_chosen_together_run_in_turn_each_gif_offered_and_all_in_one_zip(self):
        first = os.path.join(self.scratch, 'first.tga')
        shutil.copyfile(self.sample, first)
        second = self.picture('second.tga', 320, 200)
        names = ['first.tga', 'second.tga']
        natives = self.runSeveral(names, [first, second], lambda: self.element('file').send_keys(f'{first}\n{second}'))
        self.assertSeveralRan(names, natives)
        self.assertRegex(self.status(), r'^2 of 2 pictures done in \d+\.\d+ s\.$')

    def test_pictures_dropped_anywhere_run_and_a_bad_one_among_them_leaves_the_rest_to_go_on(self):
        empty = os.path.join(self.scratch, 'empty.tga')
        with open(empty, 'wb'):
            pass
        third = self.picture('third.tga', 200, 100)
        names = ['sample.tga', 'empty.tga', 'third.tga']
        paths = [self.sample, empty, third]
        files = [[name, base64.b64encode(read_if_there(path)).decode()] for name, path in zip(names, paths)]
        drop = """
const transfer = new DataTransfer();
for (const [name, data] of arguments[0]) {
  const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
  transfer.items.add(new File([bytes], name));
}
const target = document.getElementById('screen');
for (const type of ['dragenter', 'dragover', 'drop']) {
  target.dispatchEvent(new DragEvent(type, {dataTransfer: transfer, bubbles: true, cancelable: true}));
}
"""
        natives = self.runSeveral(names, paths, lambda: self.driver.execute_script(drop, files))
        self.assertSeveralRan(names, natives)
        self.assertEqual(self.js('verixPage.runs.map((run) => run.outcome)'), ['done', 'failed', 'done'])
        notes = self.js("[...document.querySelectorAll('#gifs .result')].map((item) => "
                        "item.querySelector('.result-note').textContent)")
        self.assertEqual(notes[1], 'empty.tga is an empty file (0 bytes): there is no picture in it.')
        self.assertRegex(self.status(), r'^2 of 3 pictures done in \d+\.\d+ s\. 1 could not be converted: see the list\.$')

    def test_every_control_is_named_for_what_it_does_and_the_focus_follows_the_run(self):
        names = {
            'file': 'Choose TARGA pictures to convert', 'sample': 'use the sample picture', 'card': 'Card',
            'memory': 'Display memory', 'granularity': 'VESA window granularity KB',
            'mode': 'Palette and dithering', 'width': 'Scale to pixels across (-x)', 'gif': 'Write a GIF (-o)',
            'run': 'Run VERIX', 'stop': 'Stop VERIX',
        }
        for id_, name in names.items():
            with self.subTest(id_=id_):
                self.assertEqual(self.element(id_).accessible_name, name)
        self.assertTrue(self.element('screen').accessible_name.startswith("The emulated PC's screen."))
        self.choose(None)
        self.setOptions('vesa', 2048, 2)
        native = self.startRun(None)
        self.waitForTheDrawing()
        self.pressKey()
        self.finishRun()
        # Done: the focus on the GIF's download.
        self.assertEqual(self.js("document.activeElement.className"), 'gif-link')
        self.assertEqual(self.js('document.activeElement.download'), 'sample.gif')
        self.assertEqual(self.driver.switch_to.active_element.accessible_name, 'Download sample.gif')
        self.assertSameBytes(self.downloadGif()[1], native.gif, 'the GIF against the native one')

    def test_the_header_size_and_kind_before_a_run_and_a_progress_bar_from_verixs_percentages(self):
        picture = self.picture('large.tga', 1500, 1500)
        self.choose(picture)
        self.assertTrue(self.element('chosen').text.startswith('large.tga: 1500 x 1500, 24-bit, uncompressed;'))
        self.setOptions('vesa', 2048, 2)
        # Held at the first turn in a pass; a slow processor gives the
        # passes turns to be held at.
        self.driver.execute_script(HOLD_IN_A_PASS)
        self.driver.execute_cdp_cmd('Emulation.setCPUThrottlingRate', {'rate': 8})
        native = self.startRun(picture)
        self.waitFor('window.verixPage.heldAt !== undefined')
        self.driver.execute_cdp_cmd('Emulation.setCPUThrottlingRate', {'rate': 1})
        pass_name, percent = self.js('verixPage.heldAt')
        self.waitFor(f"document.getElementById('progress').value === {percent}")
        self.assertEqual(self.js("document.getElementById('progress').dataset.pass"), pass_name)
        self.assertIn(f' * {pass_name}: ', native.text)
        self.assertTrue(self.element('progress').is_displayed())
        self.assertEqual(self.element('progress-label').text, f'{pass_name}: {percent}%')
        self.driver.execute_script('window.releaseDrawing()')
        self.waitForTheDrawing()
        self.assertCanvasShows(native.screen)
        self.pressKey()
        self.assertEqual(self.finishRun(), 0)
        self.assertFalse(self.element('progress').is_displayed(), 'a progress bar after the run')

    def test_the_console_keeps_its_place_and_shows_whole_lines(self):
        self.viewport(390, 844)
        self.choose(None)
        self.setOptions('vesa', 2048, 2)
        self.driver.execute_script(HOLD_AT_GRAPHICS)
        self.startRun(None)
        self.waitFor('window.verixPage.held !== undefined')
        drawing = self.driver.execute_script(BOX, 'console')
        self.driver.execute_script('window.releaseDrawing()')
        self.waitForTheDrawing()
        self.waitFor("document.getElementById('status').textContent.startsWith('Finished')")
        waiting = self.driver.execute_script(BOX, 'console')
        self.assertGreater(self.js("(() => { const range = document.createRange(); "
                                   "range.selectNodeContents(document.getElementById('status')); "
                                   "return range.getClientRects().length; })()"), 1,
                           'the waiting line fits one line, so the test shows nothing')
        self.assertEqual(drawing[1], waiting[1], 'the console moved when the waiting line came')
        self.pressKey()
        self.finishRun()
        # Every line at the top of the console's view is whole.
        first_cut = self.driver.execute_script(FIRST_LINE_CUT)
        self.assertIsNone(first_cut, f'the first line in view is cut by {first_cut} px')

    def test_a_run_that_never_enters_graphics_says_so_without_a_size(self):
        # After a run that showed a picture, so that a stale size would show.
        self.choose(None)
        self.setOptions('vesa', 2048, 2)
        self.startRun(None)
        self.waitForTheDrawing()
        self.pressKey()
        self.finishRun()

        picture = self.picture('text-mode.tga', 768, 512)
        self.choose(picture)
        self.setOptions('tseng3000', 256, 2)
        native = self.startRun(picture)
        self.assertIsNone(native.screen, 'the native run entered a graphics mode')
        # Nobody sees a picture, so VERIX does not wait for a key.
        self.assertEqual(self.finishRun(), 0)
        self.assertIsNone(self.js('verixPage.finishedMs'))
        self.assertEqual(self.js('verixPage.plainText()'), native.text)
        caption = self.element('screen-caption').text
        self.assertTrue(caption.startswith('The card stayed in text mode: '), caption)
        self.assertNotRegex(caption, r'\d+ x \d+', 'a screen size where there was no screen')
        self.assertRegex(self.status(), r'^Done in \d+\.\d+ s, with nothing on the screen\.$')
        self.assertSameBytes(self.downloadGif()[1], native.gif, 'the GIF against the native one')

    def test_the_page_serves_only_its_own_files(self):
        folder = os.path.abspath(OPTIONS.web_build)
        for name, served in (('', True), ('verix.wasm', True), ('favicon.svg', True), ('CMakeCache.txt', False),
                             ('compile_commands.json', False), ('build.ninja', False), ('page/index.html', False)):
            with self.subTest(name=name):
                if not served and '/' not in name:
                    self.assertTrue(os.path.exists(os.path.join(folder, name)), f'{name} is not in the build')
                try:
                    with urllib.request.urlopen(self.url + name, timeout=STEP_S) as answer:
                        status = answer.status
                except urllib.error.HTTPError as error:
                    status = error.code
                self.assertEqual(status == 200, served, f'{name}: {status}')

    def test_opened_from_disk_the_page_says_it_must_be_served(self):
        self.driver.get('file://' + os.path.join(os.path.abspath(OPTIONS.web_build), 'page', 'index.html'))
        self.waitFor("verixPage.state === 'broken'")
        status = self.status()
        self.assertIn('make serve-web', status)
        self.assertIsNone(re.search(r'[.!?]\s', status), f'more than one sentence: {status}')
        self.assertTrue(status.endswith(')') or status.endswith('.'), status)
        self.assertFalse(self.element('run').is_enabled())

    def test_the_screen_icon_and_cards_are_named(self):
        self.assertTrue(self.element('screen').get_attribute('aria-label'))
        self.assertEqual(self.element('screen').get_attribute('tabindex'), '0')
        icon = self.js("document.querySelector('link[rel=icon]').href")
        with urllib.request.urlopen(icon, timeout=STEP_S) as answer:
            self.assertEqual(answer.status, 200)
        # Each card is named with the adapter VERIX detects on it.
        program = os.path.join(OPTIONS.native_build, 'tools', 'verix-pc')
        for option in Select(self.element('card')).options:
            card = option.get_attribute('value')
            with self.subTest(card=card):
                text = subprocess.run([program, f'--card={card}', '--', self.sample, '-d0'], cwd=self.scratch,
                                      stdout=subprocess.PIPE, check=False).stdout.decode('latin-1')
                detected = re.search(r'\nDisplay detected: \(.\) (.*) Adapter', text)
                self.assertIsNotNone(detected, text)
                self.assertEqual(option.text, f'{card}: {detected[1]}')


def main():
    global OPTIONS
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--native-build', required=True, help='the native build folder (verix-pc, the sample)')
    parser.add_argument('--web-build', required=True, help='the folder make web built the page in')
    OPTIONS, rest = parser.parse_known_args()
    OPTIONS.native_build = os.path.abspath(OPTIONS.native_build)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == '__main__':
    main()
