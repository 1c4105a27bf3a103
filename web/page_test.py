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
    under the name the command line gives it."""

    def __init__(self, command, input_path, folder):
        words = shlex.split(command)
        assert words[0] == 'verix-pc', command
        split = words.index('--')
        arguments = words[split + 1:]
        os.makedirs(folder)
        shutil.copyfile(input_path, os.path.join(folder, arguments[0]))
        program = os.path.join(OPTIONS.native_build, 'tools', 'verix-pc')
        done = subprocess.run([program, *words[1:split], '--screenshot=screen.ppm', '--', *arguments],
                              cwd=folder, stdout=subprocess.PIPE, check=False)
        self.status = done.returncode
        self.text = done.stdout.decode('utf-8', errors='replace')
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


def write_targa(path, width, height):
    """A plain 24-bit TARGA file of a smooth picture with many colours."""
    header = bytes([0, 0, 2]) + bytes(9) + width.to_bytes(2, 'little') + height.to_bytes(2, 'little') + bytes([24, 0])
    rows = bytearray()
    for y in range(height):
        green = y * 255 // max(height - 1, 1)
        rows += bytes(v for x in range(width) for v in ((x * 255 // max(width - 1, 1)) ^ (y & 15), green,
                                                        ((x + y) * 7) & 255))
    with open(path, 'wb') as file:
        file.write(header + rows)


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
        """The sample (None) or a file through the file chooser."""
        self.driver.execute_script("document.getElementById('chosen').textContent = ''")
        if picture is None:
            self.element('sample').click()
            name = 'sample.tga'
        else:
            self.element('file').send_keys(picture)
            name = os.path.basename(picture)
        self.waitFor(f"document.getElementById('chosen').textContent.startsWith({name!r})")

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

    def downloadGif(self):
        for name in os.listdir(self.downloads):
            os.remove(os.path.join(self.downloads, name))
        self.element('download').click()
        deadline = time.monotonic() + STEP_S
        while time.monotonic() < deadline:
            names = os.listdir(self.downloads)
            if len(names) == 1 and not names[0].endswith('.crdownload'):
                with open(os.path.join(self.downloads, names[0]), 'rb') as file:
                    return names[0], file.read()
            time.sleep(POLL_S)
        self.fail('the GIF was not downloaded')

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
                self.waitFor("document.getElementById('gif-image').naturalWidth === "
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
                # The GIF holds what was written before the key: the start of the whole one.
                _, gif = self.downloadGif()
                self.assertTrue(0 < len(gif) < len(native.gif) and native.gif.startswith(gif),
                                f'{len(gif)} bytes that are not the start of the native {len(native.gif)}')
                self.assertIn('stopped', self.element('gif-size').text)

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

    def test_the_screen_comes_into_view_and_a_phone_wide_page_fits(self):
        for width, height in ((1280, 900), (414, 896), (390, 844), (360, 740)):
            with self.subTest(width=width, height=height):
                self.viewport(width, height)
                self.driver.execute_script('window.scrollTo(0, 0)')
                page_width = self.js('document.documentElement.scrollWidth')
                self.choose(None)
                self.setOptions('vesa', 2048, 2)
                native = self.startRun(None)
                # The page scrolls by itself; the test only looks.
                try:
                    self.waitFor(SCREEN_IN_VIEW)
                    in_view = True
                except TimeoutException:
                    in_view = False
                self.waitForTheDrawing()
                self.waitFor(SCREEN_IN_VIEW)
                _, console_top, _, _, _, inner_height = self.driver.execute_script(BOX, 'console')
                drawn_width = self.js('document.documentElement.scrollWidth')
                self.pressKey()
                self.assertEqual(self.finishRun(), 0)

                self.assertLessEqual(page_width, width, 'the page is wider than the screen')
                self.assertTrue(in_view, 'the screen is out of view: ' + str(self.driver.execute_script(BOX, 'screen')))
                self.assertLess(console_top + 60, inner_height, 'the text pane is out of view')
                self.assertLessEqual(drawn_width, width, 'the page with a picture is wider than the screen')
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
        cases = [
            (empty, "Something's not right...", "The picture's header gives a size VERIX cannot use."),
            (png, 'holiday.png is not a TARGA file!', 'Could not read holiday.png: not a TARGA file.'),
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
                self.assertFalse(self.element('result').is_displayed(), 'a GIF after a fatal error')
                self.assertEqual(self.js("document.getElementById('screen').getContext('2d')"
                                         ".getImageData(0, 0, 1, 1).data[3]"), 0, 'a picture after a fatal error')
                self.assertEqual(self.element('screen-caption').text, 'No picture: VERIX ended before it drew one.')

        self.choose(None)
        self.setOptions('vesa', 2048, 7, gif=False)
        native = self.startRun(None)
        self.waitForTheDrawing()
        self.pressKey()
        self.assertEqual(self.finishRun(), 0)
        self.assertEqual(self.js('verixPage.plainText()'), native.text)
        self.assertFalse(self.element('result').is_displayed(), 'a GIF from a run without -o')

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
