#!/usr/bin/env python3
"""The whole launcher on one machine: it updates itself.

With the game installed and the session kept, the service's manifest starts offering the next
launcher (this build at a higher version, build/<preset>/next_dist, packed in
demo/launcher-update). The launcher downloads and checks it and leaves; the swap script waits for
its end, copies the new files over the installed copy and starts it. The restarted launcher is the
new build: its process runs the new executable and it rewrites the version file to its own, higher
version (the package carries no version file). The game stays installed and the session kept: one
click signs in and the panel offers Play, not another update.
"""
import hashlib
import json
import os
import shutil
import signal
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import road_support  # noqa: E402
from road_support import (ACTION_BUTTON, CLOSE_BUTTON, CODE_SUBMIT, EMAIL_FIELD, FIRST_CODE_CELL,  # noqa: E402
                          KEEP_SESSION, PASSWORD_FIELD, PROMPT_CLOSE, QUICK_ACCESS, SUBMIT, Road)

BUILD = road_support.BUILD
NEXT_DIST = BUILD / "next_dist"
UPDATE = BUILD / "demo" / "launcher-update"
DEMO_SERVICE = BUILD / "demo" / "service"
HTTPS_SERVICE = BUILD / "tests" / "fixtures" / "https_service" / "orvix-https-service"
DEMO_EMAIL = "demo@gmail.com"
DEMO_PASSWORD = "Lantern-Quiet-93"


def digest(path):
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()


def next_release():
    """The launcher release that demo/launcher-update offers."""
    releases = json.loads((UPDATE / "v1" / "updates" / "manifest").read_text())["releases"]
    return next(r for r in releases if r["component"] == "launcher-linux")


def serve_update(road):
    """Restarts the run's service on a folder with the demo's files and a manifest that offers the
    demo's game and the next launcher."""
    folder = road.root / "update-service"
    shutil.copytree(DEMO_SERVICE, folder, symlinks=True)
    shutil.copytree(UPDATE / "packages", folder / "packages", dirs_exist_ok=True)
    manifest_path = folder / "v1" / "updates" / "manifest"
    manifest = json.loads(manifest_path.read_text())
    manifest["releases"].append(next_release())
    manifest_path.write_text(json.dumps(manifest, indent=2))
    old = road.stack.service
    old.stop()
    old.process.stdin.close()
    old.process.stdout.close()
    road.stack.service = road_support.demo_stack.Service(
        "service", [str(HTTPS_SERVICE), "--listen", road_support.demo_stack.SERVICE_ADDRESS, "--root", str(folder)],
        road.state / "https-service.log", env=road.stack.env)
    if road.stack.service.wait_for("listening on", 10) is None:
        raise AssertionError("the service did not start again:\n" + "\n".join(road.stack.service.lines))


def open_files(pid):
    """What the process's descriptors point at."""
    targets = []
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            targets.append(os.readlink(f"/proc/{pid}/fd/{fd}"))
        except OSError:
            pass  # closed meanwhile
    return targets


def token(road):
    """The demo account's current refresh token on the game server."""
    return (road.account(DEMO_EMAIL) or {}).get("refresh_token") or ""


def press_until(road, app, point, done, timeout, what):
    """Clicks `point` until `done()` holds, each click given 1.5 s to show its effect."""
    def pressed():
        if done():
            return True
        app.click(*point)
        deadline = time.monotonic() + 1.5
        while time.monotonic() < deadline:
            if done():
                return True
            time.sleep(0.05)
        return False
    road.wait_until(pressed, timeout, what)


def sign_in_and_install(road, app):
    """The road's sign-in as demo with the session kept, and the game's installation."""
    mark = road.mark()
    app.click(*EMAIL_FIELD)
    app.type(DEMO_EMAIL)
    app.click(*PASSWORD_FIELD)
    app.type(DEMO_PASSWORD)
    app.click(*SUBMIT)
    code = road.code_for(DEMO_EMAIL, start=mark)
    time.sleep(0.8)  # the code form replaces the e-mail form
    app.click(*FIRST_CODE_CELL)
    app.type(code)
    app.click(*KEEP_SESSION)
    app.click(*CODE_SUBMIT)
    road.wait_until(lambda: token(road) and token(road) in (road.keyring_lookup() or ""), 20,
                    "the signed-in session in the keyring")
    # Download, then Install.
    press_until(road, app, ACTION_BUTTON, lambda: app.log_count("downloaded and verified") > 0, 30,
                "the game's download")
    press_until(road, app, ACTION_BUTTON, lambda: app.log_count("vantorel 1.0.0 installed") > 0, 60,
                "the game's installation")


class SwappedLauncher:
    """The launcher that the swap script started: no process of ours, only its window."""

    def __init__(self, road, pid):
        self.road = road
        self.pid = pid
        self.window = road.find_window("orvix-launcher", 30)
        road.x.run(["xdotool", "windowactivate", "--sync", self.window])
        time.sleep(1.0)  # the first frames: fonts, background and the initial load

    def click(self, x, y):
        self.road.x.run(["xdotool", "mousemove", "--window", self.window, str(x), str(y), "sleep", "0.1",
                         "click", "1", "sleep", "0.1", "mousemove", "0", "0"])
        time.sleep(0.3)

    def shot(self, name):
        if self.road.shots is not None:
            self.road.x.run(["import", "-window", self.window, str(self.road.shots / f"{name}.png")], timeout=30)

    def running(self):
        try:
            return "State:\tZ" not in Path(f"/proc/{self.pid}/status").read_text()
        except OSError:
            return False


def stop_swap(road, work):
    """Kills the swap script's shell, then every launcher running the installed copy."""
    script = str(work / "swap.sh").encode()
    for entry in os.listdir("/proc"):
        try:
            if entry.isdigit() and script in Path(f"/proc/{entry}/cmdline").read_bytes():
                os.kill(int(entry), signal.SIGKILL)
        except OSError:
            pass
    for pid in road.pids_running(road.data / "Orvix" / "launcher" / "orvix-launcher"):
        os.kill(pid, signal.SIGKILL)


class SelfUpdate(unittest.TestCase):
    def test_the_launcher_replaces_itself_with_the_next_build_and_keeps_the_game_and_the_session(self):
        release = next_release()
        version = release["version"]
        old_version = road_support.launcher_version()
        with Road("self_update") as road:
            road.install_launcher()
            work = road.data / "Orvix" / "self_update"
            road.save_language("en")

            # The road so far: signed in as demo with the session kept, the game installed.
            app = road.start_launcher("first")
            sign_in_and_install(road, app)
            installed = (road.game_dir() / "installed.json").read_text()
            app.click(*CLOSE_BUTTON)
            app.click(*PROMPT_CLOSE)
            self.assertEqual(app.wait_exit(15), 0, app.stderr()[-3000:])

            try:
                pid = self.update(road, release, old_version)
                self.check_swapped(road, pid, version, installed, work)
            finally:
                # Nothing of the update may outlive the run: not the script, not its launcher.
                stop_swap(road, work)

    def update(self, road, release, old_version):
        """The old build offers the update and stages it; gives the pid the swap script starts."""
        version = release["version"]
        # From now on the manifest offers the next launcher too; its package pauses for 2 s after
        # the first megabyte, for a picture of the progress.
        serve_update(road)
        road.service_command(f"/packages/{Path(release['url']).name} stall 1000000 2")
        app = road.start_launcher("update")
        app.wait_log(f"launcher update available: {version} (running {old_version})", 20)
        signed_in = token(road)
        press_until(road, app, QUICK_ACCESS, lambda: token(road) != signed_in, 20, "quick access")
        time.sleep(0.5)
        app.shot("launcher-update-offered")
        press_until(road, app, ACTION_BUTTON, lambda: app.log_count("Updating launcher") > 0, 20,
                    "the launcher's update")
        app.wait_log(f"Updating launcher {old_version} -> {version}", 1)
        time.sleep(1.0)
        app.shot("launcher-update-downloading")
        # Staged and checked: the launcher leaves with status 0 and the swap script takes over.
        self.assertEqual(app.wait_exit(60), 0, app.stderr()[-3000:])
        app.wait_log("Launcher update staged", 1)
        installed_exe = road.data / "Orvix" / "launcher" / "orvix-launcher"
        return road.wait_until(lambda: next(iter(road.pids_running(installed_exe)), None), 30,
                               "the swap script's restart")

    def check_swapped(self, road, pid, version, installed, work):
        """The launcher the swap script started is the new build, with the game and the session."""
        installed_exe = road.data / "Orvix" / "launcher" / "orvix-launcher"
        self.assertIn("troca concluida", (work / "swap.log").read_text())
        self.assertFalse((work / "staging").exists(), "the staging folder goes after the copy")
        self.assertFalse((work / "swap_failed").exists())
        self.assertFalse((work / "launcher-update.pkg").exists())
        road.wait_until(lambda: not (work / "swap.sh").exists(), 10, "the script deletes itself")
        # The new build runs: its executable, and the version file it rewrites at start-up.
        self.assertEqual(digest(installed_exe), digest(NEXT_DIST / "orvix-launcher"))
        self.assertEqual(digest(f"/proc/{pid}/exe"), digest(NEXT_DIST / "orvix-launcher"))
        road.wait_until(lambda: (installed_exe.parent / "version").read_text() == version, 20,
                        "the version file of the new build")
        # Nothing of the old process reaches it: no descriptor of the package or its scratch copy.
        self.assertEqual([t for t in open_files(pid) if t.startswith(str(work))], [])
        swapped = SwappedLauncher(road, pid)
        swapped.shot("after-swap")
        # The game stays installed and the session kept: one click signs in, and Play is offered
        # where the old build offered the update.
        self.assertEqual((road.game_dir() / "installed.json").read_text(), installed)
        signed_in = token(road)
        press_until(road, swapped, QUICK_ACCESS, lambda: token(road) != signed_in, 20, "quick access in the new launcher")
        road.wait_until(lambda: token(road) in (road.keyring_lookup() or ""), 10, "the rotated token kept")
        time.sleep(1.0)
        swapped.shot("after-swap-signed-in")
        swapped.click(*CLOSE_BUTTON)
        swapped.click(*PROMPT_CLOSE)
        road.wait_until(lambda: not swapped.running(), 15, "the new launcher's exit")
        self.assertIn(token(road), road.keyring_lookup() or "", "Close keeps the session")


if __name__ == "__main__":
    road_support.main()
