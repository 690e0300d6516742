"""Installations that go wrong: the launcher killed while it unpacks (the game is not installed
after the restart, the kept package installs without a new request and no marker stays), a full
disk under the game folder (the catalogue's extract error with the path and the system's reason;
the marker and the package stay, the session and the language are untouched; with room again Try
again installs without a request), a full disk at the downloads folder (the catalogue's text,
no part file), and a signed package whose links chain out of the game folder (refused with the
link's path, nothing changed beside the game folder, the next good package installs)."""
import contextlib
import os
import signal
import subprocess
import tempfile
import threading
import time
import unittest
from pathlib import Path

import road_support as rs
from road_faults import PACKAGE_PATH, files_in, make_service, resources
from road_support import Road

NO_SPACE = os.strerror(28)  # ENOSPC, as the system words it
PACKAGE = "vantorel-1.0.0-x64.zip"
# Large enough that the unpacking is still under way when the marker is seen.
RANDOM_FILLER_BYTES = 200 << 20
# Zeros pack small and unpack to four times the tmpfs under the game folder.
ZERO_FILLER_BYTES = 64 << 20


@contextlib.contextmanager
def tmpfs(folder, size):
    """A tmpfs of `size` at `folder` (the script's own mount namespace), gone again afterwards."""
    folder.mkdir(parents=True, exist_ok=True)
    subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", str(folder)], check=True)
    try:
        yield folder
    finally:
        # Lazily: a launcher still running may hold a file there.
        subprocess.run(["umount", "-l", str(folder)], check=True)


def fill(folder):
    """Fills the file system of `folder` to the last byte."""
    fd = os.open(folder / "filler", os.O_WRONLY | os.O_CREAT, 0o644)
    try:
        for size in (65536, 1):
            try:
                while os.write(fd, b"\0" * size):
                    pass
            except OSError:
                pass
    finally:
        os.close(fd)


class InstallFaultsTest(unittest.TestCase):
    def downloads(self, road):
        return road.data / "Orvix" / "downloads"

    def start(self, road, name):
        app = road.start_launcher(name)
        app.wait_log("Background image loaded successfully")
        return app

    def beside_the_game(self, road):
        """Every file beside the game folder, with its content."""
        beside = road.game_dir().parent
        return {name: (beside / name).read_bytes() for name in files_in(beside) if not name.startswith("Vantorel/")}

    def prepare(self, road):
        road.install_launcher()
        road.save_language("en")

    def refuse_the_package(self, road):
        """From here a request for the package fails: an install that succeeds made none."""
        road.service_command(f"{PACKAGE_PATH} status 404")

    def test_killed_while_unpacking(self):
        with tempfile.TemporaryDirectory(prefix="orvix-road-service-") as folder, \
                Road("faults_install_killed", keyring=False,
                     service_root=make_service(folder, "--filler", "filler.bin", str(RANDOM_FILLER_BYTES),
                                               "random")) as road:
            self.prepare(road)
            app = self.start(road, "killed")
            app.click(*rs.ACTION_BUTTON)
            app.wait_log("vantorel downloaded and verified", 60)
            marker = road.game_dir() / "install.pending"
            # Pressed from a thread: the marker is watched from the moment of the press.
            press = threading.Thread(target=app.click, args=rs.ACTION_BUTTON)
            press.start()
            try:
                # Polled closely: the unpacking of the filler lasts a fraction of a second.
                deadline = time.monotonic() + 30
                while not marker.exists() and time.monotonic() < deadline:
                    time.sleep(0.002)
                os.kill(app.process.pid, signal.SIGKILL)
            finally:
                press.join()
            app.process.wait()
            self.assertTrue(marker.exists(), "killed before the unpacking ended")
            self.assertEqual(files_in(self.downloads(road)), [PACKAGE])

            again = self.start(road, "after-kill")
            again.wait_log("vantorel: previous install was interrupted")
            time.sleep(0.5)
            again.shot("01-not-installed-after-the-kill")
            self.refuse_the_package(road)
            again.install_game("1.0.0", timeout=60)
            again.shot("02-installed-from-the-kept-package")
            self.assertFalse(marker.exists())
            self.assertEqual(files_in(self.downloads(road)), [])
            self.assertEqual(again.log_count("download failed"), 0, again.stderr())

    def test_a_full_disk_under_the_game_folder_then_room(self):
        with tempfile.TemporaryDirectory(prefix="orvix-road-service-") as folder, \
                Road("faults_install_disk_full", service_root=make_service(
                    folder, "--filler", "filler.bin", str(ZERO_FILLER_BYTES), "zeros")) as road:
            self.prepare(road)
            with tmpfs(road.game_dir().parent, "16m") as game_parent:
                app = self.start(road, "disk-full")
                time.sleep(2)
                started = resources(app)
                road.sign_in(app, "demo@gmail.com", keep=True)
                app.wait_account_panel()
                session = road.wait_until(road.keyring_lookup, 10, "the kept session")
                language = (road.config / "Orvix" / "language").read_bytes()

                app.click(*rs.ACTION_BUTTON)
                app.wait_log("vantorel downloaded and verified", 30)
                app.click(*rs.ACTION_BUTTON)
                text = rs.catalogue_text("en", "install-error-extract", path=road.game_dir() / "filler.bin",
                                         error=NO_SPACE)
                app.wait_log("vantorel install failed: " + text, 30)
                time.sleep(0.5)
                app.shot("01-no-space-left")
                self.assertTrue((road.game_dir() / "install.pending").exists())
                self.assertEqual(files_in(self.downloads(road)), [PACKAGE])
                self.assertEqual(road.keyring_lookup(), session)
                self.assertEqual((road.config / "Orvix" / "language").read_bytes(), language)
                self.assertTrue(app.shows_account_panel())

                subprocess.run(["mount", "-o", "remount,size=256m", str(game_parent)], check=True)
                self.refuse_the_package(road)
                app.click(*rs.ACTION_BUTTON)
                app.wait_log("vantorel 1.0.0 installed", 30)
                time.sleep(0.5)
                app.shot("02-installed-after-room")
                self.assertFalse((road.game_dir() / "install.pending").exists())
                self.assertEqual(files_in(self.downloads(road)), [])

                time.sleep(5)
                after = resources(app)
                self.assertLessEqual(after[0], started[0], f"descriptors: after start-up {started}, after the faults {after}")
                self.assertLessEqual(after[1], started[1], f"threads: after start-up {started}, after the faults {after}")
                app.stop()

    def test_a_full_disk_at_the_downloads_folder(self):
        with Road("faults_download_disk_full", keyring=False) as road:
            self.prepare(road)
            with tmpfs(self.downloads(road), "1m") as downloads:
                fill(downloads)
                app = self.start(road, "downloads-full")
                app.click(*rs.ACTION_BUTTON)
                app.wait_log("vantorel download failed: " +
                             rs.catalogue_text("en", "install-error-disk-full", error=NO_SPACE), 30)
                time.sleep(0.5)
                app.shot("downloads-full")
                self.assertEqual(files_in(downloads), ["filler"])
                app.stop()

    def test_a_link_chain_out_of_the_game_folder_then_a_good_package(self):
        with tempfile.TemporaryDirectory(prefix="orvix-road-service-") as folder, \
                tempfile.TemporaryDirectory(prefix="orvix-road-files-") as files:
            note = Path(files) / "note.txt"
            note.write_text("written through the link\n")
            # "up" passes by its text alone; once "d/s" stands it leads to the game folder's parent.
            # (A file beneath "up" would refuse the package before anything is unpacked.)
            service = make_service(folder, "--file", f"{note}=note.txt", "--link", "up=d/s/../..",
                                   "--link", "d/s=../e")
            with Road("faults_install_link_chain", keyring=False, service_root=service) as road:
                self.prepare(road)
                beside = road.game_dir().parent
                (beside / "outside").mkdir(parents=True)
                (beside / "outside" / "keep.txt").write_text("sentinel")
                (beside / "note.txt").write_text("sentinel")
                before = self.beside_the_game(road)

                app = self.start(road, "link-chain")
                app.click(*rs.ACTION_BUTTON)
                app.wait_log("vantorel downloaded and verified", 30)
                app.click(*rs.ACTION_BUTTON)
                app.wait_log("vantorel install failed: " +
                             rs.catalogue_text("en", "install-error-unsafe-path", path=road.game_dir() / "up"), 30)
                time.sleep(0.5)
                app.shot("01-link-chain-refused")
                self.assertEqual(self.beside_the_game(road), before)
                self.assertEqual((beside / "note.txt").read_text(), "sentinel")
                self.assertEqual((beside / "outside" / "keep.txt").read_text(), "sentinel")
                self.assertFalse((road.game_dir() / "up").is_symlink())
                app.stop()

                # The same version published again, good this time: the kept package no longer
                # matches and is fetched anew.
                make_service(service)
                again = self.start(road, "good-after")
                again.install_game("1.0.0", timeout=60)
                again.shot("02-good-package-installed")
                self.assertTrue((road.game_dir() / "vantorel-client").is_file())
                self.assertFalse((road.game_dir() / "install.pending").exists())
                self.assertEqual((beside / "note.txt").read_text(), "sentinel")
                self.assertEqual((beside / "outside" / "keep.txt").read_text(), "sentinel")
                again.stop()


if __name__ == "__main__":
    rs.main()
