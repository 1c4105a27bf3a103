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
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select, WebDriverWait

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SERVER_START_S = 300  # make serve-web may have the page to build first
STEP_S = 60           # any one run, load or download
POLL_S = 0.01

OPTIONS = None  # the command line's, set in main


class NativeRun:
    """verix-pc running a command line the page shows, on the same input."""

    def __init__(self, command, input_path, folder):
        words = command.split(' ')
        assert words[0] == 'verix-pc', command
        split = words.index('--')
        os.makedirs(folder)
        shutil.copyfile(input_path, os.path.join(folder, 'in.tga'))
        program = os.path.join(OPTIONS.native_build, 'tools', 'verix-pc')
        done = subprocess.run([program, *words[1:split], '--screenshot=screen.ppm', '--', *words[split + 1:]],
                              cwd=folder, stdout=subprocess.PIPE, check=False)
        self.status = done.returncode
        self.text = done.stdout.decode('latin-1')
        self.gif = read_if_there(os.path.join(folder, 'out.gif'))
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


# Once, as the screen next turns to graphics: a key press handed to the
# page's keyboard listener.
KEY_AS_GRAPHICS_BEGIN = '''
const page = window.verixPage;
const screenChanged = page.screenChanged;
page.screenChanged = function (graphics) {
  screenChanged.call(this, graphics);
  if (!graphics) return;
  this.screenChanged = screenChanged;
  document.dispatchEvent(new KeyboardEvent('keydown', {key: 'x', code: 'KeyX'}));
};
'''

CANVAS_RGB = """
const canvas = document.getElementById('screen');
const rgba = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
let text = '';
for (let i = 0; i < rgba.length; i += 4) text += String.fromCharCode(rgba[i], rgba[i + 1], rgba[i + 2]);
return [canvas.width, canvas.height, btoa(text)];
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
        cls.driver.get(cls.url)
        cls.waitFor("verixPage.state === 'idle'")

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
    def waitFor(cls, condition, timeout=STEP_S):
        WebDriverWait(cls.driver, timeout, poll_frequency=POLL_S).until(
            lambda driver: driver.execute_script('return ' + condition), condition)

    def js(self, expression):
        return self.driver.execute_script('return ' + expression)

    def element(self, id_):
        return self.driver.find_element(By.ID, id_)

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

    def pressKey(self):
        # A key through the browser's own input, as the keyboard gives it.
        for kind, text in (('keyDown', 'x'), ('keyUp', '')):
            self.driver.execute_cdp_cmd('Input.dispatchKeyEvent', {'type': kind, 'key': 'x', 'code': 'KeyX',
                                                                  'text': text, 'windowsVirtualKeyCode': 88})

    def finishRun(self):
        self.waitFor("verixPage.state === 'idle'")
        return self.js('verixPage.lastStatus')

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

    # --- The tests -------------------------------------------------------

    def test_runs_show_write_and_print_what_the_native_program_does(self):
        # (picture, card, memory, mode, -x, how the closing wait is answered);
        # the picture None is the page's own sample, against the native one.
        cases = [
            (None, 'vesa', 2048, 2, None, 'key'),
            (self.sample, 'paradise', 256, 2, None, 'click'),
            (self.sample, 'everex', 1024, 2, None, 'key'),
            (self.sample, 'paradise', 256, 4, 360, 'click'),
        ]
        for picture, card, memory_kb, mode, width, answer in cases:
            with self.subTest(card=card, memory_kb=memory_kb, mode=mode, width=width):
                self.choose(picture)
                self.setOptions(card, memory_kb, mode, width)
                native = self.startRun(picture)
                self.assertEqual(native.status, 0, native.text)

                self.waitFor("verixPage.state === 'waiting'")
                self.assertCanvasShows(native.screen)
                time.sleep(0.2)
                self.assertEqual(self.js('verixPage.state'), 'waiting', 'the wait ended without a key')
                if answer == 'key':
                    self.pressKey()
                else:
                    self.element('screen').click()
                self.assertEqual(self.finishRun(), 0)

                self.assertEqual(self.js('verixPage.plainText()'), native.text)
                name, gif = self.downloadGif()
                self.assertEqual(name, 'sample.gif')
                self.assertSameBytes(gif, native.gif, 'the downloaded GIF against the native one')
                # The page shows the GIF it offers.
                self.waitFor("document.getElementById('gif-image').naturalWidth === "
                             f"{int.from_bytes(native.gif[6:8], 'little')}")

    def test_a_key_while_the_picture_is_drawn_stops_the_run(self):
        self.choose(None)
        self.setOptions('vesa', 2048, 2, width=1500)
        # The key goes through the page's own keyboard listener as the screen
        # turns to graphics, so it comes while the picture is drawn however
        # quickly this machine draws it.
        self.driver.execute_script(KEY_AS_GRAPHICS_BEGIN)
        native = self.startRun(None)
        self.assertEqual(self.finishRun(), 0)

        self.assertIsNone(self.js('verixPage.finishedMs'), 'the key came only after the picture was finished')
        self.assertEqual(self.js('verixPage.screen'), 'text')
        # Natively, a key during the drawing ends the text at the adapter line.
        line = native.text.index('\nDisplay detected:')
        self.assertEqual(self.js('verixPage.plainText()'), native.text[:native.text.index('\n', line + 1) + 1])
        # The GIF holds what was written before the key: the start of the whole one.
        _, gif = self.downloadGif()
        self.assertTrue(0 < len(gif) < len(native.gif) and native.gif.startswith(gif),
                        f'{len(gif)} bytes that are not the start of the native {len(native.gif)}')
        self.assertIn('stopped', self.element('gif-size').text)

    def test_a_bad_file_gives_the_native_message_and_the_next_run_works(self):
        bad = os.path.join(self.scratch, 'bad.tga')
        with open(bad, 'wb'):
            pass
        self.choose(bad)
        self.setOptions('vesa', 2048, 2)
        native = self.startRun(bad)
        self.assertEqual(native.status, 1)
        self.assertEqual(self.finishRun(), 1)
        self.assertEqual(self.js('verixPage.plainText()'), native.text)
        banner = native.text[native.text.index('\nAbnormal program termination:\n'):]
        self.assertEqual(self.js("[...document.querySelectorAll('#console .yellow')].map(s => s.textContent)"),
                         banner.split('\n')[1:-2], 'the banner is not all yellow')
        self.assertFalse(self.element('result').is_displayed(), 'a GIF after a fatal error')
        self.assertEqual(self.js("document.getElementById('screen').getContext('2d')"
                                 ".getImageData(0, 0, 1, 1).data[3]"), 0, 'a picture after a fatal error')

        self.choose(None)
        self.setOptions('vesa', 2048, 7, gif=False)
        native = self.startRun(None)
        self.waitFor("verixPage.state === 'waiting'")
        self.pressKey()
        self.assertEqual(self.finishRun(), 0)
        self.assertEqual(self.js('verixPage.plainText()'), native.text)
        self.assertFalse(self.element('result').is_displayed(), 'a GIF from a run without -o')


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
