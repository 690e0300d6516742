"""Downloads that go wrong, each shown in the game panel with the catalogue's text: a body cut
short (both counts, no part file left; Try again installs), a package with one byte changed or
signed with another key (nothing lands in the downloads folder, the game folder or the menu), the
launcher killed in the middle (not installed after the restart; the next download starts from
zero and leaves no part file), and a manifest that is not JSON."""
import json
import os
import signal
import tempfile
import time
import unittest
from pathlib import Path

import road_support as rs
from road_faults import MANIFEST_PATH, PACKAGE_PATH, files_in, make_service, resources
from road_support import Road

DEMO_MANIFEST = rs.BUILD / "demo" / "service" / "v1" / "updates" / "manifest"
# The launcher writes its part file a mebibyte at a time: a package of more than that, served at
# 300 KB/s, is killed with a part on disk and takes five seconds again afterwards.
FILLER_BYTES = 1 << 20
SLOW_BYTES_PER_SECOND = 300_000


def demo_release():
    return next(r for r in json.loads(DEMO_MANIFEST.read_text())["releases"] if r["component"] == "vantorel-linux")


def failure_line(text):
    return "vantorel download failed: " + text


class DownloadFaultsTest(unittest.TestCase):
    def downloads(self, road):
        return road.data / "Orvix" / "downloads"

    def start(self, road, name):
        road.install_launcher()
        road.save_language("en")
        app = road.start_launcher(name)
        app.wait_log("Background image loaded successfully")
        return app

    def test_a_body_cut_short_then_try_again_installs(self):
        release = demo_release()
        received = release["size"] // 4
        with Road("faults_download_truncated", keyring=False) as road:
            app = self.start(road, "truncated")
            time.sleep(2)
            started = resources(app)
            road.service_command(f"{PACKAGE_PATH} truncate {received}")
            app.click(*rs.ACTION_BUTTON)
            app.wait_log(failure_line(rs.catalogue_text("en", "install-error-incomplete", received=received,
                                                        total=release["size"])), 30)
            self.assertEqual(files_in(self.downloads(road)), [])
            time.sleep(0.5)
            app.shot("01-incomplete")

            road.service_command(f"{PACKAGE_PATH} normal")
            app.install_game(release["version"])
            app.shot("02-installed-after-try-again")
            self.assertEqual(files_in(self.downloads(road)), [])

            time.sleep(5)
            after = resources(app)
            self.assertLessEqual(after[0], started[0], f"descriptors: after start-up {started}, after the faults {after}")
            self.assertLessEqual(after[1], started[1], f"threads: after start-up {started}, after the faults {after}")

    def test_a_changed_byte_and_a_foreign_signature_land_nowhere(self):
        def flip_a_byte(service):
            package = service / PACKAGE_PATH.lstrip("/")
            data = bytearray(package.read_bytes())
            data[len(data) // 2] ^= 0x01
            package.write_bytes(bytes(data))

        cases = [
            ("corrupted", [], flip_a_byte, "install-error-corrupted"),
            ("signature", ["--other-key"], None, "install-error-signature"),
        ]
        with tempfile.TemporaryDirectory(prefix="orvix-road-service-") as folder:
            service = make_service(folder)
            with Road("faults_download_refused", keyring=False, service_root=service) as road:
                for name, options, change, key in cases:
                    with self.subTest(name):
                        make_service(service, *options)
                        if change:
                            change(service)
                        app = self.start(road, name)
                        app.click(*rs.ACTION_BUTTON)
                        app.wait_log(failure_line(rs.catalogue_text("en", key)), 30)
                        time.sleep(0.5)
                        app.shot(name)
                        self.assertEqual(files_in(self.downloads(road)), [])
                        self.assertEqual(files_in(road.game_dir()), [])
                        self.assertFalse((road.data / "applications" / "orvix-vantorel.desktop").exists())
                        app.stop()

    def test_killed_mid_download_starts_again_from_zero(self):
        with tempfile.TemporaryDirectory(prefix="orvix-road-service-") as folder, \
                Road("faults_download_killed", keyring=False,
                     service_root=make_service(folder, "--filler", "filler.bin", str(FILLER_BYTES), "random")) as road:
            release = json.loads((Path(folder) / MANIFEST_PATH.lstrip("/")).read_text())["releases"][0]
            app = self.start(road, "killed")
            road.service_command(f"{PACKAGE_PATH} throttle {SLOW_BYTES_PER_SECOND}")
            app.click(*rs.ACTION_BUTTON)
            part = self.downloads(road) / f"vantorel-{release['version']}-x64.zip.part"
            road.wait_until(lambda: part.exists() and part.stat().st_size > 0, 20, "a part of the download on disk")
            os.kill(app.process.pid, signal.SIGKILL)
            app.process.wait()
            left = part.stat().st_size
            self.assertLess(left, release["size"])

            again = road.start_launcher("after-kill")
            again.wait_log("Background image loaded successfully")
            time.sleep(0.5)
            again.shot("01-not-installed-after-the-kill")
            self.assertFalse((road.game_dir() / "installed.json").exists())
            again.click(*rs.ACTION_BUTTON)
            # The old part is emptied, not continued: it is seen shorter than it was left.
            road.wait_until(lambda: not part.exists() or part.stat().st_size < left, 10, "the part file started again")
            again.install_game(release["version"], pressed=True)
            again.shot("02-installed")
            self.assertEqual(files_in(self.downloads(road)), [])

    def test_a_manifest_that_is_not_json(self):
        with tempfile.TemporaryDirectory(prefix="orvix-road-service-") as folder:
            service = Path(folder)
            (service / MANIFEST_PATH.lstrip("/")).parent.mkdir(parents=True)
            (service / MANIFEST_PATH.lstrip("/")).write_text("<html>not a manifest</html>\n")
            with Road("faults_manifest", keyring=False, service_root=service) as road:
                app = self.start(road, "manifest")
                before, after = rs.catalogue_text("en", "manifest-error-invalid", error="\0").split("\0")
                line = app.wait_log("Manifest unavailable: " + before)
                self.assertTrue(line.endswith(after), line)
                self.assertGreater(len(line.split(before, 1)[1]), len(after), "the reader's own error follows")
                time.sleep(0.5)
                app.shot("manifest-not-json")


if __name__ == "__main__":
    rs.main()
