"""The launcher under Xvfb: on the first run the language picker covers the window and a choice is
saved; the next start shows no picker, keeps the choice, and the title bar's close button, with
nothing signed in, ends the launcher with status 0."""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from xsession import XSession, software_rendering_env  # noqa: E402

LAUNCHER = os.environ["ORVIX_LAUNCHER"]

# Window coordinates: the picker's rows are centred on x 640, row k on y 258.5 + 52 k; the close
# button spans x 1234-1280 of the 32 px title bar.
FRENCH_ROW = (640, 414)
CLOSE_BUTTON = (1257, 16)
# A spot of the sidebar that nothing is drawn over but the picker's shade.
SIDEBAR_CORNER = (5, 700)


class LanguageAndCloseTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.TemporaryDirectory()
        self.config = os.path.join(self.home.name, "config")
        self.saved = os.path.join(self.config, "Orvix", "language")

    def tearDown(self):
        self.home.cleanup()

    def start(self, x):
        env = software_rendering_env()
        env.update(HOME=self.home.name, XDG_DATA_HOME=os.path.join(self.home.name, "data"),
                   XDG_CONFIG_HOME=self.config, VANTOREL_SERVER_HOST=" ")
        proc = subprocess.Popen([LAUNCHER], env=x.env(**env), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                text=True)
        win = x.find_window("orvix-launcher", 20)
        x.run(["xdotool", "windowactivate", "--sync", win])
        # The first frame, with the picker over the screen or not (the sidebar's corner, shaded
        # or plain, is no longer the unpainted black): what the clicks that follow meet.
        x.wait_for(lambda: self.corner(x, win) not in (None, (0, 0, 0)), 20, "the launcher's first frame")
        return proc, win

    @staticmethod
    def corner(x, win):
        return x.window_pixel(win, *SIDEBAR_CORNER)

    def click(self, x, win, at):
        x.run(["xdotool", "mousemove", "--window", win, str(at[0]), str(at[1]), "click", "1"])

    def test_first_run_picker_then_close(self):
        with XSession() as x:
            proc, win = self.start(x)
            try:
                self.assertFalse(os.path.exists(self.saved))
                shaded = self.corner(x, win)
                self.click(x, win, FRENCH_ROW)
                x.wait_for(lambda: os.path.exists(self.saved), 10, "the saved language")
                with open(self.saved) as f:
                    self.assertEqual(f.read(), "fr")
                # The picker is gone (its shade with it): the close button is reachable and
                # nothing is signed in.
                x.wait_for(lambda: self.corner(x, win) not in (None, shaded), 10, "the picker gone")
                self.click(x, win, CLOSE_BUTTON)
                self.assertEqual(proc.wait(15), 0)
            finally:
                if proc.poll() is None:
                    proc.kill()
                proc.communicate()

            proc, win = self.start(x)
            try:
                # No picker this time: the row's place is plain screen, and the choice stays. The
                # close comes after the click on the row, so once the launcher has ended, that
                # click has been handled.
                self.click(x, win, FRENCH_ROW)
                self.click(x, win, CLOSE_BUTTON)
                self.assertEqual(proc.wait(15), 0)
                with open(self.saved) as f:
                    self.assertEqual(f.read(), "fr")
            finally:
                if proc.poll() is None:
                    proc.kill()
                proc.communicate()


if __name__ == "__main__":
    unittest.main()
