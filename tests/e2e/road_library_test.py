"""The road's library run against the demo stack, as one player's afternoon: the demo account
signs in keeping its session (in the private Secret Service, holding the server's current
token), downloads and installs the game at a throttled rate, plays it (the fake client's window,
the launcher iconic, the hand-off slot private, the client's lock held), quits back to a focused,
signed-in launcher, plays again and signs out in the game (the e-mail form, no dialog, nothing
kept); then the banned account meets its penalty dialog. Only the two services listen, on
127.0.0.1, and no password, code or token reaches a log, an output or a file outside the stores."""
import json
import os
import stat
import subprocess
import time
import unittest

import road_support as rs
from road_support import Road

DEMO = "demo@gmail.com"
BANNED = "banned@gmail.com"
PACKAGE_PATH = "/packages/vantorel-1.0.0-x64.zip"
# About four seconds for the 400 KB package: long enough to see the progress.
THROTTLE_BYTES_PER_SECOND = 100_000
BACKGROUND_PROBE = (800, 300)


def mode(path):
    return stat.S_IMODE(os.stat(path).st_mode)


class LibraryRoadTest(unittest.TestCase):
    def test_sign_in_install_play_quit_sign_out_and_the_ban(self):
        with Road("library") as road:
            road.install_launcher()
            road.save_language("en")
            app = road.start_launcher("library")
            manifest = json.loads((rs.BUILD / "demo" / "service" / "v1" / "updates" / "manifest").read_text())
            release = next(r for r in manifest["releases"] if r["component"] == "vantorel-linux")
            codes, tokens = [], []

            # 3. Signed in with the session kept: in the keyring, with the server's token.
            codes.append(road.sign_in(app, DEMO, keep=True))
            app.wait_account_panel()
            no_dialog = app.pixels([BACKGROUND_PROBE])
            token = road.wait_until(lambda: road.account(DEMO)["refresh_token"], 10, "the demo account's token")
            tokens.append(token)
            kept = road.wait_until(road.keyring_lookup, 10, "the keyring entry")
            self.assertEqual(json.loads(kept)["refresh_token"], token)
            self.assertFalse(road.session_file().exists())
            # Not installed: the panel offers the download, with the manifest's bundle version.
            game = road.game_dir()
            self.assertFalse((game / "installed.json").exists())
            app.shot("03-signed-in-not-installed-" + manifest["bundle_version"])

            # 4. Download and install, throttled.
            road.service_command(f"{PACKAGE_PATH} throttle {THROTTLE_BYTES_PER_SECOND}")
            app.click(*rs.ACTION_BUTTON)
            time.sleep(1.5)
            app.shot("04-downloading")
            app.wait_log("vantorel downloaded and verified", 30)
            time.sleep(0.3)
            app.shot("04-ready-to-install")
            app.click(*rs.ACTION_BUTTON)
            app.wait_log(f"vantorel {release['version']} installed", 30)
            time.sleep(0.5)
            app.shot("04-installed")
            record = json.loads((game / "installed.json").read_text())
            self.assertEqual((record["version"], record["exe"], record["arch"]),
                             (release["version"], release["exe"], "x64"))
            self.assertEqual(mode(game / release["exe"]), 0o755)
            self.assertFalse((game / "install.pending").exists())
            downloads = road.data / "Orvix" / "downloads"
            self.assertEqual(os.listdir(downloads) if downloads.exists() else [], [])
            entry = road.data / "applications" / "orvix-vantorel.desktop"
            checked = subprocess.run(["desktop-file-validate", str(entry)], capture_output=True, text=True)
            self.assertEqual((checked.returncode, checked.stdout + checked.stderr), (0, ""))

            # 5. Play: the client's window, the launcher iconic, the slot private, the lock held.
            handoff = road.data / "Orvix" / "handoff"
            app.click(*rs.ACTION_BUTTON)
            app.wait_log("vantorel launched (pid")
            client = road.client_window()
            time.sleep(1.0)
            road.shot_of(client, "05-client-signed-in-as-demo")
            road.wait_until(lambda: "Iconic" in app.wm_state(), 10, "the launcher iconic")
            self.assertEqual(mode(handoff / "handoff_vantorel.json"), 0o600)
            lock = road.data / "Orvix" / "locks" / "vantorel-client.lock"
            self.assertNotEqual(subprocess.run(["flock", "-n", str(lock), "true"]).returncode, 0)
            listening = road.listening()
            self.assertEqual(len(listening), 2, listening)
            for line, (port, name) in zip(sorted(listening, key=lambda l: l.split()[3]),
                                          [("5100", "orvix-game-serv"), ("5101", "orvix-https-ser")]):
                self.assertEqual(line.split()[3], "127.0.0.1:" + port, line)
                self.assertIn(f'(("{name}"', line)

            # Quit: back to a normal, focused, signed-in launcher; no slot left.
            road.click_in(client, *rs.CLIENT_QUIT)
            app.wait_log("vantorel exited")
            road.wait_until(lambda: "Normal" in app.wm_state(), 10, "the launcher back")
            road.wait_until(app.is_active, 10, "the launcher focused")
            app.wait_account_panel()
            app.shot("05-back-after-quit")
            self.assertEqual(os.listdir(handoff) if handoff.exists() else [], [])
            tokens.append(road.account(DEMO)["refresh_token"])

            # Play, then Sign out in the game: the e-mail form, no dialog, nothing kept.
            app.click(*rs.ACTION_BUTTON)
            app.wait_log("vantorel launched (pid", start=1)
            client = road.client_window()
            road.click_in(client, *rs.CLIENT_SIGN_OUT)
            app.wait_log("vantorel exited", start=1)
            road.wait_until(lambda: "Normal" in app.wm_state(), 10, "the launcher back")
            road.wait_until(lambda: not app.shows_account_panel(), 10, "the e-mail form")
            # No dialog, in a frame drawn after the e-mail form's: a penalty the sign-out left
            # would be on screen by then.
            drawn = app.later_frame_drawn()
            app.shot("05-signed-out-in-the-game")
            self.assertEqual(app.pixels([BACKGROUND_PROBE]), no_dialog, "no dialog over the screen")
            self.assertTrue(drawn, "no frame drawn after the e-mail form's")
            self.assertIsNone(road.keyring_lookup())
            self.assertFalse(road.session_file().exists())

            # 6. The banned account: the penalty dialog, then OK.
            start = road.mark()
            app.click(*rs.EMAIL_FIELD)
            app.key("ctrl+a", "BackSpace")
            app.type(BANNED)
            app.click(*rs.PASSWORD_FIELD)
            app.key("ctrl+a", "BackSpace")
            app.type(rs.DEMO_PASSWORD)
            app.click(*rs.SUBMIT)
            road.wait_until(lambda: app.pixels([BACKGROUND_PROBE]) != no_dialog, 20, "the penalty dialog")
            time.sleep(0.5)
            app.shot("06-penalty-dialog")
            app.click(*rs.DIALOG_OK)
            road.wait_until(lambda: app.pixels([BACKGROUND_PROBE]) == no_dialog, 10, "the dialog closed")
            app.shot("06-after-ok")
            self.assertIsNone(road.stack.game_server.wait_for(f"code for {BANNED}", 0, start))

            app.click(*rs.CLOSE_BUTTON)
            self.assertEqual(app.wait_exit(15), 0, app.stderr())
            tokens.append(road.account(DEMO)["refresh_token"])
            hits = road.secret_hits([rs.DEMO_PASSWORD, *codes, *tokens])
            self.assertEqual(hits, [])


if __name__ == "__main__":
    rs.main()
