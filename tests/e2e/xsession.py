"""A private X session for whole-binary tests: Xvfb on a free display, optionally openbox.

Used as a context manager; everything it starts is stopped on exit. Waits are bounded.
"""
import contextlib
import os
import shutil
import subprocess
import tempfile
import time


class XSession:
    def __init__(self, window_manager=True, size="1920x1080x24"):
        self.window_manager = window_manager
        self.size = size
        self.procs = []
        self.display = None

    def __enter__(self):
        read_fd, write_fd = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", self.size, "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        self.procs.append(xvfb)
        with os.fdopen(read_fd) as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        if self.window_manager:
            wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env(),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.procs.append(wm)
            # The supporting-window property comes before openbox handles map requests; a window
            # mapped in between is never mapped. The client list is set at the end of its start-up.
            self.wait_for(lambda: self.run(["xprop", "-root", "_NET_CLIENT_LIST"]).stdout.find("(WINDOW)") >= 0,
                          10, "openbox did not start")
        return self

    def __exit__(self, *exc):
        for p in reversed(self.procs):
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()

    def env(self, **extra):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        env.pop("WAYLAND_DISPLAY", None)
        # No stray session bus: SDL and GLib would otherwise try to start one.
        env["DBUS_SESSION_BUS_ADDRESS"] = "disabled:"
        env.update(extra)
        return env

    def run(self, argv, timeout=10):
        return subprocess.run(argv, env=self.env(), capture_output=True, text=True, timeout=timeout)

    @staticmethod
    def wait_for(predicate, seconds, what):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if predicate():
                return
            time.sleep(0.05)
        raise AssertionError("timed out: " + what)

    def find_window(self, wm_class, seconds=10):
        """The id of the first mapped window with this class."""
        found = []

        def look():
            out = self.run(["xdotool", "search", "--onlyvisible", "--class", wm_class]).stdout.split()
            if out:
                found.append(out[0])
            return bool(out)

        self.wait_for(look, seconds, "window of class " + wm_class)
        return found[0]

    def window_pixel(self, window, x, y):
        """The colour of `window` at its own (x, y) as an (r, g, b) tuple, or None when it cannot
        be captured. import waits forever, holding the display, for a window that has gone: it
        gets 5 s."""
        out = self.run(["sh", "-c", "timeout 5 import -window %s miff:- | convert - -format "
                        "'%%[fx:int(255*p{%d,%d}.r+.5)],%%[fx:int(255*p{%d,%d}.g+.5)],%%[fx:int(255*p{%d,%d}.b+.5)]' info:-"
                        % ((window,) + (x, y) * 3)]).stdout
        return tuple(int(v) for v in out.split(",")) if out.count(",") == 2 else None

    def pixel(self, x, y):
        """The screen's colour at (x, y) as an (r, g, b) tuple."""
        with tempfile.TemporaryDirectory() as d:
            shot = os.path.join(d, "shot.png")
            self.run(["import", "-window", "root", "-crop", "1x1+%d+%d" % (x, y), shot])
            out = self.run(["convert", shot, "-format", "%[fx:int(255*r+.5)],%[fx:int(255*g+.5)],%[fx:int(255*b+.5)]",
                            "info:"]).stdout
        return tuple(int(v) for v in out.split(","))


def software_rendering_env():
    """Test runs use SDL's software renderer: a third of the memory and faster to start."""
    return {"SDL_RENDER_DRIVER": "software", "SDL_FRAMEBUFFER_ACCELERATION": "0"}
