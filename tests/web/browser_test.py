#!/usr/bin/python3
"""Remote maintenance in a real browser: headless Chromium through selenium against a running
`zentor --headless` fed by zentor-hostsim and zentor-rdssim, all on loopback.

Logs in, watches the dashboard change after a played cart without reloading, adds a category
with a mask and an alternate message and sees the next play start use them, searches the music
table, reads today's as-run entries and logs out. With --shots DIR it also saves the dashboard
and the catalogue page as PNG files there.
"""

import argparse
import glob
import http.cookiejar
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
import urllib.error
import urllib.parse
import urllib.request

from selenium import webdriver
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

ARGS = None
PASSWORD = "correct horse battery"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(predicate, timeout=20.0, what="condition"):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError("timed out waiting for " + what)


def set_ini_keys(path, section, keys):
    """Puts the keys into the section of an INI file with CR LF lines, in place."""
    with open(path, "rb") as f:
        lines = f.read().decode("cp1252").split("\r\n")
    start = next((i for i, l in enumerate(lines) if l.strip().lower() == "[" + section.lower() + "]"), None)
    if start is None:
        lines += ["[" + section + "]"]
        start = len(lines) - 1
    end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("[")), len(lines))
    body = [l for l in lines[start + 1:end] if l.split("=", 1)[0].lower() not in {k.lower() for k in keys}]
    body = [l for l in body if l] + ["%s=%s" % kv for kv in keys.items()]
    lines[start + 1:end] = body
    with open(path, "wb") as f:
        f.write("\r\n".join(lines).encode("cp1252") + b"\r\n")


class Peer:
    """A helper process, stopped (and waited for) when the test ends, also on failure."""

    def __init__(self, args, log, stdin=None, env=None):
        self.log = open(log, "wb")
        self.proc = subprocess.Popen(args, stdin=stdin, stdout=self.log, stderr=subprocess.STDOUT, env=env)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        if self.proc.stdin:
            self.proc.stdin.close()
        self.log.close()


class RemoteMaintenanceTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.peers = []
        cls.home = tempfile.mkdtemp(prefix="zentor-web-")
        cls.profile = tempfile.mkdtemp(prefix="zentor-chromium-")
        try:
            cls.start_station()
            cls.start_browser()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        driver = getattr(cls, "driver", None)
        if driver is not None:
            driver.quit()
        for peer in reversed(cls.peers):
            peer.stop()
        shutil.rmtree(cls.profile, ignore_errors=True)
        shutil.rmtree(cls.home, ignore_errors=True)

    @classmethod
    def start_station(cls):
        home = cls.home
        text_port, xfr_port, rds_port, cls.web_port = free_port(), free_port(), free_port(), free_port()
        subprocess.run([ARGS.demoseed, home, str(text_port), str(xfr_port), str(rds_port)], check=True,
                       stdout=subprocess.DEVNULL)
        ini = os.path.join(home, "Zentor.ini")
        set_ini_keys(ini, "General", {"AllowRemote": "True", "RemoteName": "KZEN Studio"})
        set_ini_keys(ini, "Web", {"Port": str(cls.web_port)})
        env = dict(os.environ)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
            env.pop(name, None)
        subprocess.run([ARGS.zentor, "--home", home, "--set-web-password", "engineer"], input=(PASSWORD + "\n").encode(),
                       check=True, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        cls.peers.append(Peer([ARGS.rdssim, "--port", str(rds_port), "--model", "2"], os.path.join(home, "rdssim.out")))
        cls.host = Peer([ARGS.hostsim, "--text-port", str(text_port), "--xfr-port", str(xfr_port), "--stdin"],
                        os.path.join(home, "hostsim.out"), stdin=subprocess.PIPE)
        cls.peers.append(cls.host)
        def host_up():
            with open(os.path.join(home, "hostsim.out"), "rb") as f:
                return b"text server listening" in f.read()

        wait_for(host_up, what="zentor-hostsim")
        cls.peers.append(Peer([ARGS.zentor, "--headless", "--home", home], os.path.join(home, "zentor.out"), env=env))

        def web_up():
            try:
                with socket.create_connection(("127.0.0.1", cls.web_port), timeout=1):
                    return True
            except OSError:
                return False

        wait_for(web_up, 60, "the web server")
        cls.base = "http://127.0.0.1:%d" % cls.web_port

    @classmethod
    def start_browser(cls):
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--user-data-dir=" + cls.profile, "--window-size=1280,900"):
            options.add_argument(flag)
        cls.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        cls.driver.implicitly_wait(0)

    # Helpers.
    def play(self, cart, length="03:25"):
        self.host.proc.stdin.write(("1P%s  0 %s 0\n" % (cart, length)).encode())
        self.host.proc.stdin.flush()

    def go(self, path):
        self.driver.get(self.base + path)

    # Clicks a button that leads to another page and waits for that page: reading right after
    # the click could still find the old one on a busy machine. The old page is marked; the
    # mark is gone once the new one stands.
    def submit(self, button):
        self.driver.execute_script("window.oldPage = true;")
        button.click()
        WebDriverWait(self.driver, 20, ignored_exceptions=(WebDriverException,)).until(
            lambda d: d.execute_script("return window.oldPage !== true && document.readyState === 'complete';"))

    def text(self, element_id):
        return self.driver.find_element(By.ID, element_id).text

    def wait_text(self, element_id, expected, timeout=20):
        WebDriverWait(self.driver, timeout).until(lambda d: expected in d.find_element(By.ID, element_id).text)

    def fill(self, form, name, value):
        field = form.find_element(By.NAME, name)
        field.clear()
        field.send_keys(value)

    def billboard(self):
        path = os.path.join(self.home, "billboards", "Post.txt")
        if not os.path.exists(path):
            return ""
        with open(path, "rb") as f:
            return f.read().decode("cp1252")

    def as_run_lines(self):
        lines = []
        for name in glob.glob(os.path.join(self.home, "*_Zentor_Log.Txt")):
            with open(name, "rb") as f:
                lines += f.read().decode("cp1252").splitlines()
        return lines

    # Browser edits while carts play: every play start gets its as-run entry and every edit is
    # stored, whatever order they reach Zentor in.
    def test_edits_while_carts_play(self):
        class NoRedirect(urllib.request.HTTPRedirectHandler):
            def redirect_request(self, *args, **kwargs):
                return None

        jar = http.cookiejar.CookieJar()
        opener = urllib.request.build_opener(urllib.request.HTTPCookieProcessor(jar), NoRedirect)

        def post(path, fields):
            data = urllib.parse.urlencode(fields).encode()
            try:
                return opener.open(self.base + path, data, timeout=30).status
            except urllib.error.HTTPError as e:
                return e.code

        self.assertEqual(post("/login", {"user": "engineer", "password": PASSWORD}), 303)
        page = opener.open(self.base + "/catalogue?cat=JINGLE", timeout=30).read().decode()
        csrf = re.search(r'name="csrf" value="([^"]+)"', page).group(1)
        before = len(self.as_run_lines())
        plays = 20
        for i in range(plays):
            self.play("J00%d" % (1 + i % 2), "00:05")
            self.assertEqual(post("/catalogue/mask/add", {"category": "JINGLE", "mask": "Q%03d" % i, "csrf": csrf}), 303)
        wait_for(lambda: len(self.as_run_lines()) >= before + plays, 60, "an as-run entry for every play")
        entries = self.as_run_lines()[before:]
        self.assertEqual(len(entries), plays)
        for entry in entries:
            self.assertIn("JINGLE", entry)
            self.assertNotIn("Failed", entry)
        page = opener.open(self.base + "/catalogue?cat=JINGLE", timeout=30).read().decode()
        masks = re.search(r'<ul class="masks" id="masks">(.*?)</ul>', page, re.S).group(1)
        for i in range(plays):
            self.assertIn("Q%03d" % i, masks)
        self.assertEqual(post("/logout", {"csrf": csrf}), 303)

    # The walk through, in order: one browser session from log-in to log-out.
    def test_remote_maintenance(self):
        d = self.driver
        self.go("/")
        self.assertTrue(d.current_url.endswith("/login"), "a page without a session leads to the log-in")
        self.assertIn("KZEN Studio", self.text("station"))
        d.find_element(By.ID, "user").send_keys("engineer")
        d.find_element(By.ID, "password").send_keys("wrong")
        self.submit(d.find_element(By.ID, "login"))
        self.assertIn("Wrong user name or password", self.text("notice"))
        d.find_element(By.ID, "user").clear()
        d.find_element(By.ID, "user").send_keys("engineer")
        d.find_element(By.ID, "password").send_keys(PASSWORD)
        self.submit(d.find_element(By.ID, "login"))
        self.assertEqual(d.title, "Dashboard - KZEN Studio")

        # The dashboard follows a play start on its own.
        self.wait_text("live", "Live")
        d.execute_script("window.notReloaded = true;")
        self.play("M002")
        self.wait_text("f-title", "Heart of Glass")
        self.wait_text("f-artist", "Blondie")
        self.wait_text("f-lastPostText", "Heart of Glass")
        self.assertTrue(d.execute_script("return window.notReloaded === true;"), "the page was reloaded")
        self.assertEqual(self.text("f-host").split()[0], "connected")
        if ARGS.shots:
            d.save_screenshot(os.path.join(ARGS.shots, "zentor-web-dashboard.png"))

        # A new category with a mask and a message, used by the next play start.
        self.go("/catalogue")
        form = d.find_element(By.CSS_SELECTOR, "form[action='/catalogue/category/add']")
        self.fill(form, "name", "WEATHER")
        self.submit(form.find_element(By.ID, "add-category"))
        self.assertEqual(self.text("category-name"), "WEATHER")
        self.fill(d.find_element(By.CSS_SELECTOR, "form[action='/catalogue/mask/add']"), "mask", "w#??")
        self.submit(d.find_element(By.ID, "add-mask"))
        self.assertIn("Added the mask W#?? to", self.text("notice"))
        form = d.find_element(By.ID, "new-message")
        self.fill(form, "desc", "Forecast")
        self.fill(form, "line1", "Sunny and warm")
        self.fill(form, "line2", "High of 24")
        self.submit(form.find_element(By.ID, "add-message"))
        self.assertIn("Added the message", self.text("notice"))
        self.assertIn("W#??", self.text("masks"))
        # A mask of wild cards only is asked about first; No keeps the list as it was.
        self.fill(d.find_element(By.CSS_SELECTOR, "form[action='/catalogue/mask/add']"), "mask", "????")
        self.submit(d.find_element(By.ID, "add-mask"))
        self.assertIn("Any cart number will match this mask.", self.text("question"))
        self.submit(d.find_element(By.ID, "no"))
        self.assertNotIn("????", self.text("masks"))
        if ARGS.shots:
            d.save_screenshot(os.path.join(ARGS.shots, "zentor-web-catalogue.png"))

        self.go("/")
        self.wait_text("live", "Live")
        self.play("W1AB", "00:30")
        self.wait_text("f-category", "WEATHER")
        self.wait_text("f-lastPostText", "Sunny and warm")
        wait_for(lambda: "Sunny and warm" in self.billboard(), what="the billboard file")

        # The music table: search, then edit a title.
        self.go("/music?q=blondie")
        rows = d.find_elements(By.CSS_SELECTOR, "#music tr")
        self.assertEqual(len(rows), 2, "a heading and one song")
        self.assertIn("M002", rows[1].text)
        title = d.find_element(By.CSS_SELECTOR, "input[form='song-M002'][name='title']")
        title.clear()
        title.send_keys("Heart of Glass (Remix)")
        self.submit(d.find_element(By.CSS_SELECTOR, "button[form='song-M002']"))
        self.assertIn("Changed the song M002", self.text("notice"))
        self.go("/music?q=remix")
        self.assertIn("M002", d.find_element(By.ID, "music").text)

        # Today's as-run entries hold both plays.
        self.go("/logs?log=asrun")
        wait_for(lambda: "W1AB" in (self.go("/logs?log=asrun") or self.text("log-lines")), what="the as-run entry")
        lines = self.text("log-lines")
        self.assertIn("M002", lines)
        self.assertIn("WEATHER", lines)
        self.go("/logs?log=asrun&q=W1AB")
        self.assertNotIn("M002", self.text("log-lines"))
        # Every change is in the application log with the user's name.
        self.go("/logs?log=app&q=engineer")
        self.assertIn("[engineer] Added the mask W#??", self.text("log-lines"))

        # Log out: the pages lead to the log-in again.
        self.submit(d.find_element(By.ID, "logout"))
        self.assertTrue(d.current_url.endswith("/login"))
        self.go("/catalogue")
        self.assertTrue(d.current_url.endswith("/login"))


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for name in ("zentor", "hostsim", "rdssim", "demoseed"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--shots", help="folder for the dashboard and catalogue pictures")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
