"""The launcher's window under Xvfb: its properties, its first frame, and how it ends."""
import os
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from xsession import XSession, software_rendering_env  # noqa: E402

LAUNCHER = os.environ["ORVIX_LAUNCHER"]


class WindowShellTest(unittest.TestCase):
    def start(self, session, **env):
        self.home = tempfile.TemporaryDirectory()
        extra = software_rendering_env()
        extra.update(HOME=self.home.name, XDG_DATA_HOME=os.path.join(self.home.name, "data"),
                     XDG_CONFIG_HOME=os.path.join(self.home.name, "config"))
        extra.update(env)
        # A saved language: the first-run language picker would cover the centre.
        os.makedirs(os.path.join(self.home.name, "config", "Orvix"))
        with open(os.path.join(self.home.name, "config", "Orvix", "language"), "w") as f:
            f.write("en")
        return subprocess.Popen([LAUNCHER], env=session.env(**extra), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                text=True)

    def tearDown(self):
        if hasattr(self, "home"):
            self.home.cleanup()

    def test_window_properties_first_frame_and_close_request(self):
        with XSession() as x:
            proc = self.start(x)
            try:
                win = x.find_window("orvix-launcher")
                props = x.run(["xprop", "-id", win, "WM_CLASS", "_NET_WM_NAME", "_MOTIF_WM_HINTS"]).stdout
                self.assertIn('WM_CLASS(STRING) = "orvix-launcher", "orvix-launcher"', props)
                self.assertIn('_NET_WM_NAME(UTF8_STRING) = "Orvix Launcher"', props)
                # Motif hints with decorations off: flags 0x2 (decorations field valid), decorations 0.
                self.assertIn("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x2, 0x0, 0x0", props)
                info = x.run(["xwininfo", "-id", win]).stdout
                self.assertIn("Width: 1280", info)
                self.assertIn("Height: 720", info)
                self.assertIn("Absolute upper-left X:  320", info)  # centred on 1920 x 1080
                self.assertIn("Absolute upper-left Y:  180", info)
                # The launcher screen covers the clear colour: the background area is at the centre.
                x.wait_for(lambda: x.pixel(960, 540) == (13, 13, 20), 10, "the first frame on screen")
                # A real close request through the window manager.
                x.run(["xdotool", "windowactivate", "--sync", win])
                x.run(["xdotool", "key", "--window", win, "alt+F4"])
                self.assertEqual(proc.wait(10), 0)
            finally:
                proc.kill()
                proc.wait()

    def test_sigterm_and_sigint_end_the_loop_with_status_zero(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig), XSession(window_manager=False) as x:
                proc = self.start(x)
                try:
                    x.find_window("orvix-launcher")
                    proc.send_signal(sig)
                    self.assertEqual(proc.wait(10), 0)
                finally:
                    proc.kill()
                    proc.wait()

    def test_missing_display_logs_one_error_and_fails(self):
        home = tempfile.TemporaryDirectory()
        env = dict(os.environ, HOME=home.name, XDG_DATA_HOME=os.path.join(home.name, "data"),
                   DISPLAY=":999", WAYLAND_DISPLAY="", DBUS_SESSION_BUS_ADDRESS="disabled:")
        try:
            proc = subprocess.run([LAUNCHER], env=env, capture_output=True, text=True, timeout=20)
        finally:
            home.cleanup()
        self.assertNotEqual(proc.returncode, 0)
        self.assertGreaterEqual(proc.returncode, 0, "must exit, not crash")
        errors = [line for line in proc.stderr.splitlines() if line.startswith("ERROR")]
        self.assertEqual(len(errors), 1, proc.stderr)
        self.assertIn("video", errors[0].lower())


if __name__ == "__main__":
    unittest.main()
