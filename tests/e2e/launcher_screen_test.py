"""The launcher screen in the real window under Xvfb with openbox: the title bar drags the window
with the left button only, the minimise button iconifies it, and the logo hands the desktop's
opener the site address and nothing but the standard descriptors."""
import ast
import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from xsession import XSession, software_rendering_env  # noqa: E402

LAUNCHER = os.environ["ORVIX_LAUNCHER"]

FAKE_OPENER = """#!/usr/bin/python3
import os, sys
fds = []
for fd in range(256):
    try:
        os.fstat(fd)
        fds.append(fd)
    except OSError:
        pass
with open(os.environ["OPENER_REPORT"] + ".tmp", "w") as f:
    f.write(repr(sys.argv[1:]) + "\\n" + repr(fds) + "\\n")
os.rename(os.environ["OPENER_REPORT"] + ".tmp", os.environ["OPENER_REPORT"])
"""


class LauncherScreenTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.TemporaryDirectory()
        config = os.path.join(self.home.name, "config", "Orvix")
        os.makedirs(config)
        # A saved language: no first-run picker over the title bar.
        with open(os.path.join(config, "language"), "w") as f:
            f.write("en")
        self.bin = os.path.join(self.home.name, "bin")
        os.makedirs(self.bin)
        opener = os.path.join(self.bin, "xdg-open")
        with open(opener, "w") as f:
            f.write(FAKE_OPENER)
        os.chmod(opener, 0o755)
        self.report = os.path.join(self.home.name, "opener-report")

    def tearDown(self):
        self.home.cleanup()

    def start(self, x):
        env = software_rendering_env()
        env.update(HOME=self.home.name, XDG_DATA_HOME=os.path.join(self.home.name, "data"),
                   XDG_CONFIG_HOME=os.path.join(self.home.name, "config"), VANTOREL_SERVER_HOST=" ",
                   PATH=self.bin + ":" + os.environ["PATH"], OPENER_REPORT=self.report)
        return subprocess.Popen([LAUNCHER], env=x.env(**env), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def origin(self, x, win):
        info = x.run(["xwininfo", "-id", win]).stdout
        values = {}
        for line in info.splitlines():
            line = line.strip()
            for key in ("Absolute upper-left X:", "Absolute upper-left Y:"):
                if line.startswith(key):
                    values[key] = int(line[len(key):])
        return values["Absolute upper-left X:"], values["Absolute upper-left Y:"]

    def drag(self, x, win, button, dx):
        ox, oy = self.origin(x, win)
        x.run(["xdotool", "mousemove", str(ox + 700), str(oy + 16)])
        time.sleep(0.2)
        x.run(["xdotool", "mousedown", str(button)])
        time.sleep(0.3)
        for step in range(1, 6):
            x.run(["xdotool", "mousemove", str(ox + 700 + dx * step // 5), str(oy + 16)])
            time.sleep(0.05)
        x.run(["xdotool", "mouseup", str(button)])
        time.sleep(0.5)
        return self.origin(x, win)

    def click(self, x, win, wx, wy):
        ox, oy = self.origin(x, win)
        x.run(["xdotool", "mousemove", str(ox + wx), str(oy + wy)])
        time.sleep(0.2)
        x.run(["xdotool", "click", "1"])

    def test_title_bar_logo_and_minimise(self):
        with XSession() as x:
            proc = self.start(x)
            try:
                win = x.find_window("orvix-launcher")
                x.run(["xdotool", "windowactivate", "--sync", win])
                time.sleep(0.5)
                # The background area's plain colour is on screen: the screen was built.
                ox, oy = self.origin(x, win)
                x.wait_for(lambda: x.pixel(ox + 800, oy + 300) == (13, 13, 20), 10, "the background area")

                start = self.origin(x, win)
                self.assertEqual(self.drag(x, win, 3, 100), start, "a right press does not move the window")
                # The left drag after it moves the window by its own 100 px and no more: a move the
                # right press had started, at once or late, would show in the sum, since the
                # launcher and the window manager take the two presses in order.
                self.drag(x, win, 1, 100)
                moved = start[0] + 100, start[1]
                x.wait_for(lambda: self.origin(x, win) == moved, 10, "the window at %s, moved by the left drag alone"
                           % (moved,))

                # The window manager kept the button's release: the next click still presses.
                self.click(x, win, 177, 100)
                x.wait_for(lambda: os.path.exists(self.report), 10, "the opener's report")
                with open(self.report) as f:
                    args, fds = (ast.literal_eval(line) for line in f.read().splitlines())
                self.assertEqual(len(args), 1)
                self.assertTrue(args[0].startswith("https://"), args)
                self.assertEqual(fds, [0, 1, 2])

                self.click(x, win, 1211, 16)
                x.wait_for(lambda: "Iconic" in x.run(["xprop", "-id", win, "WM_STATE"]).stdout, 10, "WM_STATE Iconic")
                self.assertIsNone(proc.poll())
            finally:
                proc.terminate()
                proc.wait(10)


if __name__ == "__main__":
    unittest.main()
