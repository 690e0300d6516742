#!/usr/bin/env python3
"""The whole launcher on one machine: it updates itself.

With the game installed and the session kept, the service's manifest starts offering the next
launcher (this build at a higher version, build/<preset>/next_dist, packed in
demo/launcher-update). The launcher downloads and checks it and leaves; the swap script waits for
its end, copies the new files over the installed copy and starts it. The restarted launcher is the
new build: its process runs the new executable, holds nothing of the old process open, and
rewrites the version file to its own, higher version (the package carries no version file), and
greets the game server with that version. Its output goes nowhere (the script discards it), so
what it shows is looked at: the game stays installed, the session kept, one click signs in and the
panel offers Play, not another update.
"""
import hashlib
import json
import os
import shutil
import signal
import sys
import tempfile
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import road_support as rs  # noqa: E402
from road_support import ACTION_BUTTON, PROMPT_CLOSE, QUICK_ACCESS, Road  # noqa: E402

NEXT_DIST = rs.BUILD / "next_dist"
UPDATE = rs.BUILD / "demo" / "launcher-update"
DEMO = "demo@gmail.com"


def digest(path):
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()


def next_release():
    """The launcher release that demo/launcher-update offers."""
    releases = json.loads((UPDATE / "v1" / "updates" / "manifest").read_text())["releases"]
    return next(r for r in releases if r["component"] == "launcher-linux")


def offer_update(service):
    """The next launcher's package into the served folder, and its release into the manifest
    (the service reads its files at each request)."""
    shutil.copytree(UPDATE / "packages", service / "packages", dirs_exist_ok=True)
    manifest_path = service / "v1" / "updates" / "manifest"
    manifest = json.loads(manifest_path.read_text())
    manifest["releases"].append(next_release())
    manifest_path.write_text(json.dumps(manifest, indent=2))


def open_files(pid):
    """What the process's descriptors point at."""
    targets = []
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            targets.append(os.readlink(f"/proc/{pid}/fd/{fd}"))
        except OSError:
            pass  # closed meanwhile
    return targets


def running(pid):
    try:
        return "State:\tZ" not in Path(f"/proc/{pid}/status").read_text()
    except OSError:
        return False


def token(road):
    """The demo account's current refresh token on the game server."""
    return (road.account(DEMO) or {}).get("refresh_token") or ""


def press_until(road, click, point, done, timeout, what):
    """Clicks `point` until `done()` holds, each click given 1.5 s to show its effect."""
    def pressed():
        if done():
            return True
        click(*point)
        deadline = time.monotonic() + 1.5
        while time.monotonic() < deadline:
            if done():
                return True
            time.sleep(0.05)
        return False
    road.wait_until(pressed, timeout, what)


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
    def setUp(self):
        # The demo's service files, served from a copy that the update is later added to.
        self.folder = Path(tempfile.mkdtemp(prefix="orvix-road-update-"))
        self.service = self.folder / "service"
        shutil.copytree(rs.BUILD / "demo" / "service", self.service)

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_the_launcher_replaces_itself_with_the_next_build_and_keeps_the_game_and_the_session(self):
        release = next_release()
        with Road("self_update", service_root=self.service) as road:
            road.install_launcher()
            road.save_language("en")
            work = road.data / "Orvix" / "self_update"

            # The road so far: signed in as demo with the session kept, the game installed.
            app = road.start_launcher("first")
            road.sign_in(app, DEMO, keep=True)
            app.wait_account_panel()
            road.wait_until(lambda: token(road) and token(road) in (road.keyring_lookup() or ""), 10,
                            "the kept session")
            press_until(road, app.click, ACTION_BUTTON, lambda: app.log_count("downloaded and verified"), 30,
                        "the game's download")
            press_until(road, app.click, ACTION_BUTTON, lambda: app.log_count("vantorel 1.0.0 installed"), 30,
                        "the game's installation")
            installed = (road.game_dir() / "installed.json").read_text()
            app.close_to_prompt()
            app.click(*PROMPT_CLOSE)
            self.assertEqual(app.wait_exit(15), 0, app.stderr()[-3000:])

            try:
                pid, restarted = self.update(road, release)
                self.check_swapped(road, pid, release["version"], installed, work)
                self.check_hellos(road, restarted, release["version"])
            finally:
                # Nothing of the update may outlive the run: not the script, not its launcher.
                stop_swap(road, work)

    def update(self, road, release):
        """The old build offers the update and stages it; gives the pid the swap script starts and
        the game server's first line after the old build ended."""
        version, old_version = release["version"], rs.launcher_version()
        # The package pauses for 2 s after its first megabyte, for a picture of the progress.
        offer_update(self.service)
        road.service_command(f"/packages/{Path(release['url']).name} stall 1000000 2")
        app = road.start_launcher("update")
        app.wait_log(f"launcher update available: {version} (running {old_version})", 20)
        signed_in = token(road)
        press_until(road, app.click, QUICK_ACCESS, lambda: token(road) != signed_in, 20, "quick access")
        app.wait_account_panel()
        app.shot("launcher-update-offered")
        press_until(road, app.click, ACTION_BUTTON, lambda: app.log_count("Updating launcher"), 20,
                    "the launcher's update")
        app.wait_log(f"Updating launcher {old_version} -> {version}", 1)
        time.sleep(1.0)
        app.shot("launcher-update-downloading")
        # Staged and checked: the launcher leaves with status 0 and the swap script takes over.
        self.assertEqual(app.wait_exit(60), 0, app.stderr()[-3000:])
        restarted = road.mark()
        app.wait_log("Launcher update staged", 1)
        installed_exe = road.data / "Orvix" / "launcher" / "orvix-launcher"
        pid = road.wait_until(lambda: next(iter(road.pids_running(installed_exe)), None), 30,
                              "the swap script's restart")
        return pid, restarted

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

        window = road.find_window("orvix-launcher", 30)
        road.x.run(["xdotool", "windowactivate", "--sync", window])
        time.sleep(1.0)  # the first frames: fonts, background and the initial load
        road.shot_of(window, "after-swap")
        # The game stays installed and the session kept: one click signs in, and Play is offered
        # where the old build offered the update.
        self.assertEqual((road.game_dir() / "installed.json").read_text(), installed)
        signed_in = token(road)
        press_until(road, lambda x, y: road.click_in(window, x, y), QUICK_ACCESS, lambda: token(road) != signed_in,
                    20, "quick access in the new launcher")
        road.wait_until(lambda: token(road) in (road.keyring_lookup() or ""), 10, "the rotated token kept")
        time.sleep(1.0)
        road.shot_of(window, "after-swap-signed-in")
        road.close_to_prompt(window, lambda x, y: road.click_in(window, x, y))
        road.click_in(window, *PROMPT_CLOSE)
        road.wait_until(lambda: not running(pid), 15, "the new launcher's exit")
        self.assertIn(token(road), road.keyring_lookup() or "", "Close keeps the session")

    def check_hellos(self, road, restarted, version):
        """Every hello before the swap named the old build, every one after it the new build."""
        before, after = road.hellos(0, restarted), road.hellos(restarted)
        self.assertEqual(set(before), {f"orvix-launcher/{rs.launcher_version()}"})
        self.assertTrue(after, "the restarted launcher greeted the game server")
        self.assertEqual(set(after), {f"orvix-launcher/{version}"})


if __name__ == "__main__":
    rs.main()
