"""The whole launcher on one machine, driven as a user would: the shared harness of the road tests.

A road script ends with `road_support.main()` instead of `unittest.main()`. As root it re-runs
itself inside `unshare -n -m` with loopback up, so the demo stack's fixed addresses
(127.0.0.1:5100 and :5101) and any mount a test makes are its own; without the right to do that
it exits 77 (ctest: skipped, SKIP_RETURN_CODE 77), or 1 with CI=true, so that a runner without
the right fails instead of passing untested; either way with a line naming the script and why.

    with Road("name", keyring=True) as road:     # one run: X, services, folders, keyring
        road.install_launcher()                   # dist/ copied to run-data/Orvix/launcher
        road.save_language("en")                  # or leave the first-run picker up
        app = road.start_launcher("first")        # Launcher: process, window, logs
        app.click(*EMAIL_FIELD); app.type("demo@gmail.com"); app.shot("email-form")
        code = road.code_for("demo@gmail.com", start=mark)
        app.wait_log("vantorel 1.0.0 installed", 30)
        road.keyring_lookup()                     # the saved session record, or None

Road(name, keyring=True, window_manager=True, service_root=None)
  A context manager (service_root: a folder served instead of the build's demo/service).
  On entry: a temporary root (`root`) holding `home`, `cache`, `runtime`,
  `bin` (a recording `xdg-open` first on PATH), the demo stack's run-data (`data`, the
  launcher's XDG_DATA_HOME), run-config (`config`, XDG_CONFIG_HOME) and run-state (`state`);
  Xvfb with openbox (`x`, an xsession.XSession); the demo stack (`stack`, a
  tools/demo_stack.DemoStack: `stack.game_server`, `stack.service`, each with `lines`,
  `wait_for`, `command`, `stop`); with `keyring`, dbus-daemon on a private socket and
  gnome-keyring-daemon (unlocked, its files in `keyring_data`), else no bus. On exit everything
  is stopped by pid, the services' logs are copied to `logs` and the root is removed.
  `logs` ($ORVIX_BUILD_DIR/artefacts/road/NAME, emptied on entry) keeps every process's output:
  NAME.stdout / NAME.stderr per launcher start, xdg-open.log (one JSON argv per line),
  keyring.log, game-server.log, https-service.log. Screenshots go to $ORVIX_E2E_SHOTS/road/NAME
  when that is set (`shots`, else None: `shot` does nothing).
  Members:
    install_launcher(version=None)  dist/ into data/Orvix/launcher with its version file
                                    (default: the build's own version, `launcher_version()`)
    save_language(code)             config/Orvix/language
    launcher_env(bus=None, **extra) the environment a start gets (bus: None = as the Road,
                                    False = DBUS_SESSION_BUS_ADDRESS=disabled:, as scripts/run)
    start_launcher(name, exe=None, bus=None, env=None, wait_window=True) -> Launcher
    mark()                          the game server's line count, for `code_for(start=...)`
    code_for(email, start=0, timeout=20)  the six digits printed as "code for EMAIL: CODE"
    stack.restart_game_server(with_state=True)   the game server stopped and started again
    server_command(line)            game server stdin (stall|drop|garbage|normal), acknowledged
    service_command(line)           HTTPS stdin ("PATH throttle B", ...), acknowledged
    server_state()                  run-state/game-server.json as a dict
    account(email)                  that account's record in the server's state (or None)
    keyring_lookup()                the keyring's session record text, or None
    session_file()                  config/orvix-launcher/session-vantorel.json
    opened()                        the argv lists the recording xdg-open was given
    game_dir()                      data/Brennacor/Vantorel
    find_window(wm_class, timeout)  the first visible window of that class
    wm_state(window), is_active(window)
    sign_in(app, email, password=DEMO_PASSWORD, keep=True, shots=None) -> the code used
    client_window(timeout) (once its buttons are drawn), click_in(window, x, y), shot_of(window, name)
                                    the game client
    pixels_of(window, points)       a window's colours, as Launcher.pixels
    close_to_prompt(window, click)  the title bar's Close, then the close prompt drawn
    listening()                     `ss -ltnp` lines of listening sockets
    secret_hits(secrets)            (secret, file) for every secret found in a file under the
                                    root or `logs`, the keyring, the session store and the game
                                    server's own output and state left out
    wait_until(predicate, timeout, what)   raises AssertionError on timeout
Launcher (from start_launcher)
    process, name, window, stdout_path, stderr_path; wait_window() (start_launcher's wait_window=False)
    stdout(), stderr()              the text so far;  log() both
    wait_log(text, timeout=20, start=0, stream="stderr") -> the line, else AssertionError
    log_count(text, stream="stderr")     how many lines hold it (for `start=` of a later wait)
    click(x, y), double_click, move(x, y), type(text), key(*names)   window coordinates
    pixels(points) -> [(r, g, b)];  shows_account_panel(), wait_account_panel(timeout), shows_code_cells(),
    shows_form(), shows_field(y), shows_sign_in_form(), shows_registration_form(),
    shows_create_password_form(), shows_dialog()
    later_frame_drawn(timeout) -> bool   a frame drawn after every input so far (before "nothing opened")
    close_to_prompt()                    Close, then the close prompt drawn (before a click into it)
    activate(), shot(name) (window only), shot_screen(name)
    wait_exit(timeout) -> status, or None while it runs;  stop() (SIGTERM, then SIGKILL)
    wm_state(), is_active()
Geometry (window coordinates of the 1280 x 720 window, English layout): PICKER_ROW(i),
LANGUAGES, CLOSE_BUTTON, MINIMISE_BUTTON, EMAIL_FIELD, PASSWORD_FIELD, SUBMIT, QUICK_ACCESS,
FIRST_CODE_CELL, KEEP_SESSION, CODE_SUBMIT, ACTION_BUTTON, PROMPT_END_SESSION, PROMPT_CLOSE,
DIALOG_OK, SIGN_UP_LINK, REGISTER_SUBMIT, TERMS_TEXT, TERMS_AGREE, TERMS_SIGN_UP, NEW_PASSWORD,
CONFIRM_PASSWORD, CREATE_PASSWORD_SUBMIT, ACCOUNT_SWITCH; the client's CLIENT_QUIT and
CLIENT_SIGN_OUT; SITE_LOGO; DEMO_PASSWORD. build_setting(name) reads the build's settings header;
catalogue(language) reads assets/locales/<code>.ftl into a dict;
catalogue_text(language, key, **args) gives one message with its arguments filled in.
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(ROOT / "tools"))
import demo_stack  # noqa: E402
from xsession import XSession, software_rendering_env  # noqa: E402

BUILD = Path(os.environ.get("ORVIX_BUILD_DIR", ROOT / "build" / "release")).resolve()
DIST = BUILD / "dist"
SESSION_SCHEMA = ["xdg:schema", "org.orvix.launcher.Session", "game", "vantorel"]
_INSIDE = "ORVIX_ROAD_NETNS"

# The picker's rows, in the catalogue's order, centred on x 640, row k on y 258.5 + 52 k.
LANGUAGES = ["en", "pt-BR", "es", "fr", "nl", "ja"]


def PICKER_ROW(index):
    return (640, 258 + 52 * index)


CLOSE_BUTTON = (1257, 16)
MINIMISE_BUTTON = (1211, 16)
EMAIL_FIELD = (178, 322)
PASSWORD_FIELD = (178, 406)
SUBMIT = (178, 499)
QUICK_ACCESS = (177, 343)
FIRST_CODE_CELL = (52, 324)
KEEP_SESSION = (41, 517)
CODE_SUBMIT = (178, 468)
ACTION_BUTTON = (1175, 627)
PROMPT_END_SESSION = (530, 467)
PROMPT_CLOSE = (749, 467)
DIALOG_OK = (640, 583)
SITE_LOGO = (177, 100)
# The registration road: the e-mail form's link to it, its submit, the terms dialog (agreement
# box once scrolled to the end, Sign up), the create-password form.
SIGN_UP_LINK = (178, 586)
REGISTER_SUBMIT = (178, 393)
TERMS_TEXT = (640, 360)
TERMS_AGREE = (314, 559)
TERMS_SIGN_UP = (808, 631)
NEW_PASSWORD = (178, 388)
CONFIRM_PASSWORD = (178, 473)
CREATE_PASSWORD_SUBMIT = (178, 545)
# The account panel's link that forgets the session here (labelled "Sign out").
ACCOUNT_SWITCH = (177, 425)
# The fake game client's 640 x 360 window.
CLIENT_QUIT = (225, 248)
CLIENT_SIGN_OUT = (415, 248)
# A spot of each client button beside its label, and the buttons' colour.
_CLIENT_BUTTON_SPOTS = [(155, 225), (345, 225)]
_CLIENT_BUTTON = (90, 74, 40)
SIDEBAR_BACKGROUND = (30, 30, 37)
# The sidebar's plain corner, and the gap between the first two code cells.
_SIDEBAR_CORNER = (5, 700)
_CODE_CELL_GAP = (77, 324)
# A column of the sidebar crossed by every form's fields but by nothing of the account panel.
_FORM_COLUMN = [(40, y) for y in (300, 322, 343, 388, 406, 473, 499)]

DEMO_PASSWORD = "Lantern-Quiet-93"

RECORDING_OPENER = """#!/usr/bin/python3
import json, os, sys
with open(os.environ["ORVIX_ROAD_OPENED"], "a") as f:
    f.write(json.dumps(sys.argv[1:]) + "\\n")
"""


def main():
    """unittest.main() inside a network and mount namespace of the script's own."""
    if os.environ.get(_INSIDE) != "1":
        if os.geteuid() != 0 or shutil.which("unshare") is None or \
                subprocess.run(["unshare", "-n", "-m", "true"], capture_output=True).returncode != 0:
            name = " ".join([os.path.basename(sys.argv[0]), *sys.argv[1:]])
            reason = f"road: {name}: needs root and unshare for a loopback-only namespace"
            # The tests' rule for a missing need (tests/fixtures/ci_gate/ci_rule.hpp), in the same
            # words: loopback_netns_wrapper_test holds this text to that one.
            if os.environ.get("CI") == "true":
                print(f"{reason}; CI=true, so this fails instead of being skipped", file=sys.stderr)
                sys.exit(1)
            print(f"{reason}; skipped", file=sys.stderr)
            sys.exit(77)
        env = dict(os.environ, **{_INSIDE: "1"})
        os.execvpe("unshare", ["unshare", "-n", "-m", "--", sys.executable, os.path.abspath(sys.argv[0]),
                               *sys.argv[1:]], env)
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    unittest.main()


def build_setting(name):
    """One text setting this build carries (k_site_url, k_api_base_url...)."""
    header = (BUILD / "generated" / "include" / "orvix" / "build_settings.hpp").read_text()
    return re.search(name + r' = "([^"]*)"', header).group(1)


def launcher_version():
    """The version this build's launcher carries: the project's (src/shell/launcher_version.cpp,
    not the settings header)."""
    cache = (BUILD / "CMakeCache.txt").read_text()
    return re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.+)$", cache, re.MULTILINE).group(1)


def catalogue(language):
    """The messages of one catalogue (Fluent: `key = value`, indented lines continue it)."""
    name = {"pt-br": "pt-BR"}.get(language.lower(), language)
    messages = {}
    key = None
    for line in (ROOT / "assets" / "locales" / f"{name}.ftl").read_text(encoding="utf-8").splitlines():
        if line.startswith((" ", "\t")) and key is not None and line.strip():
            messages[key] += "\n" + line.strip()
            continue
        match = re.match(r"^([A-Za-z][\w-]*)\s*=\s?(.*)$", line)
        key = match.group(1) if match else None
        if key is not None:
            messages[key] = match.group(2)
    return messages


def catalogue_text(language, key, **args):
    """One message of the catalogue with its placeables ("{ $name }") filled from `args`, as the
    launcher writes them (numbers plainly); a missing argument is an error, never a half text."""
    def fill(match):
        if match.group(1) not in args:
            raise KeyError(f"{key} needs the argument {match.group(1)}")
        return str(args[match.group(1)])
    return re.sub(r"\{\s*\$([A-Za-z][\w-]*)\s*\}", fill, catalogue(language)[key])


def wait_until(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise AssertionError("timed out after %.0f s: %s" % (timeout, what))
        time.sleep(0.05)


def _within(predicate, timeout):
    """Whether `predicate` holds within `timeout` seconds (wait_until without the failure)."""
    try:
        return bool(wait_until(predicate, timeout, ""))
    except AssertionError:
        return False


def _stop(process, timeout=5):
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class Launcher:
    """One start of the launcher: its process, its window and its output files."""

    def __init__(self, road, name, argv, env):
        self.road = road
        self.name = name
        self.stdout_path = road.logs / f"{name}.stdout"
        self.stderr_path = road.logs / f"{name}.stderr"
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.process = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        self.window = None

    def wait_window(self):
        try:
            self.window = self.road.find_window("orvix-launcher", 30)
        except AssertionError:
            raise AssertionError("no launcher window; stderr:\n" + self.stderr()[-3000:]) from None
        self.activate()
        # The first frame with the sidebar's form, which the clicks that follow meet: the initial
        # load has chosen it (quick access or the e-mail form), and the first-run picker, built
        # with it, is over it or not. Before the first frame the window is one colour.
        wait_until(self.shows_form, 20, "the launcher's first frame with the sidebar's form")

    def stdout(self):
        return self.stdout_path.read_text(errors="replace")

    def stderr(self):
        return self.stderr_path.read_text(errors="replace")

    def log(self):
        return self.stdout() + self.stderr()

    def _lines(self, stream):
        return {"stderr": self.stderr, "stdout": self.stdout, "both": self.log}[stream]().splitlines()

    def log_count(self, text, stream="stderr"):
        return sum(1 for line in self._lines(stream) if text in line)

    def wait_log(self, text, timeout=20, start=0, stream="stderr"):
        """The first line holding `text` after the first `start` such lines."""
        def found():
            hits = [line for line in self._lines(stream) if text in line]
            return hits[start] if len(hits) > start else None
        try:
            return wait_until(found, timeout, f"{text!r} in the launcher's {stream}")
        except AssertionError as error:
            raise AssertionError(f"{error}\n--- {self.name} stderr (end) ---\n{self.stderr()[-4000:]}") from None

    def install_game(self, version, timeout=30, pressed=False):
        """The panel's two presses: Install (unless already `pressed`), then, once the package is
        downloaded and verified, the press that installs `version`."""
        if not pressed:
            self.click(*ACTION_BUTTON)
        self.wait_log("vantorel downloaded and verified", timeout)
        self.click(*ACTION_BUTTON)
        self.wait_log(f"vantorel {version} installed", timeout)
        time.sleep(0.5)

    def xdo(self, *args):
        self.road.x.run(["xdotool", *args])

    def activate(self):
        self.xdo("windowactivate", "--sync", self.window)

    def move(self, x, y):
        self.xdo("mousemove", "--window", self.window, str(x), str(y))

    def click(self, x, y, settle=0.3):
        # The pointer leaves the window after the click: no hover colour in the next picture.
        self.xdo("mousemove", "--window", self.window, str(x), str(y), "sleep", "0.1", "click", "1",
                 "sleep", "0.1", "mousemove", "0", "0")
        time.sleep(settle)

    def double_click(self, x, y):
        self.xdo("mousemove", "--window", self.window, str(x), str(y), "sleep", "0.1", "click", "--repeat", "2", "1")
        time.sleep(0.3)

    def type(self, text):
        self.xdo("type", "--delay", "30", text)
        time.sleep(0.2)

    def key(self, *names):
        self.xdo("key", "--delay", "60", *names)
        time.sleep(0.2)

    def shot(self, name):
        if self.road.shots is not None:
            self.road.x.run(["import", "-window", self.window, str(self.road.shots / f"{name}.png")], timeout=30)

    def shot_screen(self, name):
        if self.road.shots is not None:
            self.road.x.run(["import", "-window", "root", str(self.road.shots / f"{name}.png")], timeout=30)

    def pixels(self, points):
        """The window's colours at `points`, as (r, g, b) tuples, from one capture."""
        return self.road.pixels_of(self.window, points)

    def later_frame_drawn(self, timeout=10):
        """Whether the window shows a frame drawn after every input sent so far was handled: the
        pointer lights the title bar's minimise button, then leaves it unlit again. Whatever an
        earlier input opened is on screen by then. False when the button never lights, as when a
        dialog over the window takes the pointer: a check that nothing opened looks at the screen
        after this either way."""
        unlit = self.pixels([MINIMISE_BUTTON])
        self.move(*MINIMISE_BUTTON)
        if not _within(lambda: self.pixels([MINIMISE_BUTTON]) != unlit, timeout):
            return False
        self.xdo("mousemove", "0", "0")
        return _within(lambda: self.pixels([MINIMISE_BUTTON]) == unlit, timeout)

    def close_to_prompt(self):
        """The title bar's Close, once the close prompt is drawn, so that a click meets it."""
        self.road.close_to_prompt(self.window, self.click)

    def shows_form(self):
        """A form in the sidebar: a spot of the column every form's fields cross differs from the
        sidebar's plain corner."""
        corner, *column = self.pixels([_SIDEBAR_CORNER, *_FORM_COLUMN])
        return any(colour != corner for colour in column)

    def shows_field(self, y):
        """A field of the sidebar's form crosses height `y` at the form column."""
        corner, spot = self.pixels([_SIDEBAR_CORNER, (_FORM_COLUMN[0][0], y)])
        return spot != corner

    def shows_sign_in_form(self):
        """The e-mail form in sign-in mode: the e-mail field, and the submit button below it."""
        return self.shows_field(EMAIL_FIELD[1]) and self.shows_field(SUBMIT[1])

    def shows_registration_form(self):
        """The e-mail form in registration mode: the e-mail field without the sign-in submit."""
        return self.shows_field(EMAIL_FIELD[1]) and not self.shows_field(SUBMIT[1])

    def shows_create_password_form(self):
        """The create-password form: its new-password field and its submit, which neither the code
        form nor the e-mail form has at those heights together."""
        return self.shows_field(NEW_PASSWORD[1]) and self.shows_field(CREATE_PASSWORD_SUBMIT[1])

    def shows_dialog(self):
        """A dialog over the window: its shade darkens the sidebar's plain corner."""
        return self.pixels([_SIDEBAR_CORNER]) != [SIDEBAR_BACKGROUND]

    def shows_account_panel(self):
        """No form in the sidebar: the signed-in account panel (or a blank sidebar)."""
        return all(colour == SIDEBAR_BACKGROUND for colour in self.pixels(_FORM_COLUMN))

    def shows_code_cells(self):
        """The code form's row of cells: the first cell drawn and the gap after it the sidebar's
        plain colour, which the e-mail form's field would cover."""
        corner, cell, gap = self.pixels([_SIDEBAR_CORNER, FIRST_CODE_CELL, _CODE_CELL_GAP])
        return cell != corner and gap == corner

    def wait_account_panel(self, timeout=20):
        # Twice in a row: a frame between two forms may leave the sidebar blank for a moment.
        wait_until(lambda: self.shows_account_panel() and (time.sleep(0.3) or self.shows_account_panel()),
                   timeout, "the account panel")

    def wm_state(self):
        return self.road.wm_state(self.window)

    def is_active(self):
        return self.road.is_active(self.window)

    def wait_exit(self, timeout):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def stop(self):
        _stop(self.process, 10)


class Road:
    def __init__(self, name, keyring=True, window_manager=True, service_root=None):
        self.name = name
        self.service_root = service_root
        self.keyring = keyring
        self.window_manager = window_manager
        self.x = None
        self.stack = None
        self.bus_address = None
        self._bus = None
        self._keyring = None
        self._keyring_log = None
        self.launchers = []

    # --- the run's lifetime ---

    def __enter__(self):
        self.root = Path(tempfile.mkdtemp(prefix="orvix-road-")).resolve()
        # The stack's folders (demo_stack.DemoStack names them so).
        self.data, self.config, self.state = self.root / "run-data", self.root / "run-config", self.root / "run-state"
        self.home = self.root / "home"
        self.cache = self.root / "cache"
        self.runtime = self.root / "runtime"
        self.bin = self.root / "bin"
        self.keyring_data = self.root / "keyring"
        for folder in (self.home, self.cache, self.runtime, self.bin, self.keyring_data):
            folder.mkdir(mode=0o700)
        self.logs = BUILD / "artefacts" / "road" / self.name
        shutil.rmtree(self.logs, ignore_errors=True)
        self.logs.mkdir(parents=True)
        self.shots = None
        if os.environ.get("ORVIX_E2E_SHOTS"):
            self.shots = Path(os.environ["ORVIX_E2E_SHOTS"]).resolve() / "road" / self.name
            shutil.rmtree(self.shots, ignore_errors=True)
            self.shots.mkdir(parents=True)
        opener = self.bin / "xdg-open"
        opener.write_text(RECORDING_OPENER)
        opener.chmod(0o755)
        try:
            self.x = XSession(window_manager=self.window_manager).__enter__()
            if self.keyring:
                self._start_keyring()
            self.stack = demo_stack.DemoStack(BUILD, self.root, echo=False, env=self._base_env(),
                                              service_root=self.service_root)
            assert (self.data, self.config, self.state) == (self.stack.data, self.stack.config, self.stack.state)
            self.stack.start()
        except BaseException:
            self.__exit__(*sys.exc_info())
            raise
        return self

    def __exit__(self, *exc):
        for launcher in self.launchers:
            launcher.stop()
        # A game client the launcher started outlives it when the launcher is killed.
        for pid in self.pids_running(self.game_dir() / "vantorel-client"):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        if self.stack is not None and self.stack.game_server is not None:
            self.stack.stop()
            for log in ("game-server.log", "https-service.log"):
                if (self.state / log).exists():
                    shutil.copy(self.state / log, self.logs / log)
        _stop(self._keyring)
        _stop(self._bus)
        if self._keyring_log is not None:
            self._keyring_log.close()
        if self.x is not None:
            self.x.__exit__(*exc)
        shutil.rmtree(self.root, ignore_errors=True)
        return False

    def _base_env(self):
        env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "DBUS_", "GNOME_KEYRING"))}
        env.update(HOME=str(self.home), XDG_CACHE_HOME=str(self.cache), XDG_RUNTIME_DIR=str(self.runtime),
                   PATH=str(self.bin) + ":/usr/bin:/bin", DBUS_SESSION_BUS_ADDRESS="disabled:",
                   ORVIX_ROAD_OPENED=str(self.logs / "xdg-open.log"))
        env.pop("WAYLAND_DISPLAY", None)
        return env

    def _start_keyring(self):
        self._keyring_log = open(self.logs / "keyring.log", "w")
        env = self._base_env()
        env.pop("DBUS_SESSION_BUS_ADDRESS")
        self._bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", f"--address=unix:path={self.runtime}/bus", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=self._keyring_log, text=True, env=env)
        self.bus_address = self._bus.stdout.readline().strip()
        if not self.bus_address:
            raise RuntimeError("dbus-daemon did not start")
        env.update(DBUS_SESSION_BUS_ADDRESS=self.bus_address, XDG_DATA_HOME=str(self.keyring_data))
        self._keyring = subprocess.Popen(["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
                                         stdin=subprocess.PIPE, stdout=self._keyring_log, stderr=self._keyring_log,
                                         text=True, env=env)
        # The login keyring is made, unlocked, with a throw-away password.
        self._keyring.stdin.write("throwaway-road-password")
        self._keyring.stdin.close()
        wait_until(lambda: "true" in self._bus_run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                                                    "--object-path", "/org/freedesktop/DBus", "--method",
                                                    "org.freedesktop.DBus.NameHasOwner",
                                                    "org.freedesktop.secrets"]).stdout,
                   10, "gnome-keyring on the private bus")

    def _bus_run(self, argv, stdin=None):
        env = self._base_env()
        env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        return subprocess.run(argv, env=env, input=stdin, capture_output=True, text=True, timeout=15)

    # --- the launcher ---

    def install_launcher(self, version=None):
        """The dist folder as an installed copy (the start then runs in place)."""
        target = self.data / "Orvix" / "launcher"
        shutil.rmtree(target, ignore_errors=True)
        shutil.copytree(DIST, target, symlinks=True)
        (target / "version").write_text(version or launcher_version())
        return target / "orvix-launcher"

    def save_language(self, code):
        folder = self.config / "Orvix"
        folder.mkdir(parents=True, exist_ok=True)
        (folder / "language").write_text(code)

    def launcher_env(self, bus=None, **extra):
        env = self.x.env(**self.stack.launcher_env())
        env.update(self._base_env())
        env.update(software_rendering_env())
        env.update(DISPLAY=self.x.display, XDG_DATA_HOME=str(self.data), XDG_CONFIG_HOME=str(self.config),
                   ORVIX_LOG="info")
        use_bus = self.keyring if bus is None else bus
        env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address if use_bus and self.bus_address else "disabled:"
        env.update(extra)
        return env

    def start_launcher(self, name, exe=None, bus=None, env=None, wait_window=True):
        exe = exe or (self.data / "Orvix" / "launcher" / "orvix-launcher")
        launcher = Launcher(self, name, [str(exe)], env or self.launcher_env(bus))
        self.launchers.append(launcher)
        if wait_window:
            launcher.wait_window()
        return launcher

    # --- the services ---

    def mark(self):
        return len(self.stack.game_server.lines)

    def hellos(self, start=0, end=None):
        """The client identification of each hello the game server took, from line `start` on."""
        prefix = "hello from "
        return [line[len(prefix):] for line in self.stack.game_server.lines[start:end] if line.startswith(prefix)]

    def code_for(self, email, start=0, timeout=20):
        code = self.stack.code_for(email, timeout, start)
        if code is None:
            raise AssertionError(f"no code printed for {email}")
        return code

    def server_command(self, line):
        start = self.mark()
        self.stack.game_server.command(line)
        if self.stack.game_server.wait_for(f"connections now {line}", 10, start) is None:
            raise AssertionError(f"the game server did not take {line!r}")

    def service_command(self, line):
        start = len(self.stack.service.lines)
        path, _, rest = line.partition(" ")
        self.stack.service.command(line)
        if self.stack.service.wait_for(f"{path} now", 10, start) is None:
            raise AssertionError(f"the service did not take {line!r}")

    def server_state(self):
        return json.loads((self.state / "game-server.json").read_text())

    def account(self, email):
        state = self.server_state()
        accounts = state.get("accounts", state) if isinstance(state, dict) else state
        for account in accounts:
            if account.get("email") == email:
                return account
        return None

    # --- what the run left ---

    def keyring_lookup(self):
        if self.bus_address is None:
            return None
        out = self._bus_run(["secret-tool", "lookup", *SESSION_SCHEMA])
        return out.stdout if out.returncode == 0 and out.stdout else None

    def keyring_store(self, text):
        self._bus_run(["secret-tool", "store", "--label=Orvix launcher session (vantorel)", *SESSION_SCHEMA], text)

    def session_file(self):
        return self.config / "orvix-launcher" / "session-vantorel.json"

    def game_dir(self):
        return self.data / "Brennacor" / "Vantorel"

    def opened(self):
        path = self.logs / "xdg-open.log"
        return [json.loads(line) for line in path.read_text().splitlines()] if path.exists() else []

    def find_window(self, wm_class, timeout=10):
        return self.x.find_window(wm_class, timeout)

    def wm_state(self, window):
        return self.x.run(["xprop", "-id", window, "WM_STATE"]).stdout

    def is_active(self, window):
        active = self.x.run(["xprop", "-root", "_NET_ACTIVE_WINDOW"]).stdout
        return ("0x%x" % int(window)) in active

    @staticmethod
    def pids_running(exe):
        pids = []
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    if os.readlink(f"/proc/{entry}/exe") != str(exe):
                        continue
                    # The swap script's exchange of the folders runs the launcher for a moment
                    # without starting it.
                    with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                        if b"--exchange-folders" in cmdline.read().split(b"\0"):
                            continue
                    pids.append(int(entry))
                except OSError:
                    pass
        return pids

    def client_window(self, timeout=20):
        """The fake game client's window, once its buttons are drawn, so that a click meets them."""
        found = []

        def look():
            out = self.x.run(["xdotool", "search", "--onlyvisible", "--name", "^Vantorel$"]).stdout.split()
            found[:] = out
            return bool(out)

        wait_until(look, timeout, "the game client's window")
        wait_until(lambda: self.pixels_of(found[0], _CLIENT_BUTTON_SPOTS) == [_CLIENT_BUTTON] * 2, timeout,
                   "the game client's buttons drawn")
        return found[0]

    def pixels_of(self, window, points):
        """A window's colours at `points`, as (r, g, b) tuples, from one capture."""
        with tempfile.TemporaryDirectory(dir=self.root) as folder:
            shot = os.path.join(folder, "shot.png")
            self.x.run(["import", "-window", window, shot], timeout=30)
            fx = " ".join("%%[fx:int(255*p{%d,%d}.r+.5)],%%[fx:int(255*p{%d,%d}.g+.5)],%%[fx:int(255*p{%d,%d}.b+.5)]"
                          % ((x, y) * 3) for x, y in points)
            out = self.x.run(["convert", shot, "-format", fx, "info:"], timeout=30).stdout.split()
        return [tuple(int(v) for v in word.split(",")) for word in out]

    def close_to_prompt(self, window, click):
        """Presses the title bar's Close with `click(x, y)` and waits until the close prompt is
        drawn (its End session button's spot changes), so that the next click meets the prompt."""
        before = self.pixels_of(window, [PROMPT_END_SESSION])
        click(*CLOSE_BUTTON)
        wait_until(lambda: self.pixels_of(window, [PROMPT_END_SESSION]) not in ([], before), 10,
                   "the close prompt")

    def click_in(self, window, x, y):
        self.x.run(["xdotool", "mousemove", "--window", window, str(x), str(y), "sleep", "0.1", "click", "1",
                    "sleep", "0.1", "mousemove", "0", "0"])

    def shot_of(self, window, name):
        if self.shots is not None:
            self.x.run(["import", "-window", window, str(self.shots / f"{name}.png")], timeout=30)

    def sign_in(self, app, email, password=DEMO_PASSWORD, keep=True, shots=None):
        """E-mail form, the printed code, the code form (keep-session ticked when `keep`); returns
        the code. `shots`: a prefix for pictures of the e-mail and code forms."""
        app.click(*EMAIL_FIELD)
        app.type(email)
        app.click(*PASSWORD_FIELD)
        app.type(password)
        if shots:
            app.shot(shots + "email-form")
        start = self.mark()
        app.click(*SUBMIT)
        code = self.code_for(email, start=start)
        # The code form drawn, so that the click on its first cell meets it.
        wait_until(app.shows_code_cells, 10, "the code form")
        if shots:
            app.shot(shots + "code-form")
        # No form switch moves the focus: the first cell takes it from a click.
        app.click(*FIRST_CODE_CELL)
        app.type(code)
        if keep:
            app.click(*KEEP_SESSION)
        app.click(*CODE_SUBMIT)
        return code

    @staticmethod
    def listening():
        out = subprocess.run(["ss", "-ltnpH"], capture_output=True, text=True).stdout
        return [line for line in out.splitlines() if line.strip()]

    def secret_hits(self, secrets):
        """Where any of `secrets` is found, the keyring, the session store and the game server's
        own output and state left out."""
        secrets = [s.encode() for s in secrets if s]
        # Copies made before any secret existed: the installed launcher and the game's own files.
        copies = (self.data / "Orvix" / "launcher", self.game_dir() / "assets", self.game_dir() / "vantorel-client")
        skipped = {self.session_file(), self.state / "game-server.json", self.state / "game-server.json.tmp",
                   self.state / "game-server.log", self.logs / "game-server.log"}
        hits = []
        for top in (self.root, self.logs):
            for folder, _, files in os.walk(top):
                if Path(folder).is_relative_to(self.keyring_data) or any(Path(folder).is_relative_to(c) for c in copies):
                    continue
                for file in files:
                    path = Path(folder) / file
                    if path in skipped or path in copies or path.is_symlink() or not path.is_file():
                        continue
                    data = path.read_bytes()
                    hits += [(s.decode(), str(path)) for s in secrets if s in data]
        return hits

    wait_until = staticmethod(wait_until)
