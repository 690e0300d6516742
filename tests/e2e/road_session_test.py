"""The road's kept session against the demo stack. With the private Secret Service: the demo
account signs in keeping its session and closes the launcher from the prompt; the restart offers
quick access, one click signs in, the keyring holds the rotated token; End session logs that
token out on the server, hides the window, exits 0 within the 8 s deadline and forgets the
session, and both services then stop on SIGTERM. With no session bus, as scripts/run: the
session goes to the 0600 fallback file with its WARN, quick access works from it and End session
removes it. Each case checks that no password, code or token leaked."""
import json
import os
import stat
import unittest

import road_support as rs
from road_support import Road

DEMO = "demo@gmail.com"
FALLBACK_WARN = "Keyring unavailable, falling back to a PLAINTEXT session file"


class SessionRoadTest(unittest.TestCase):
    def kept_session(self, road):
        """The saved record: the keyring's with a bus, else the fallback file's."""
        if road.keyring:
            return road.keyring_lookup()
        return road.session_file().read_text() if road.session_file().exists() else None

    def run_road(self, road, prefix):
        road.install_launcher()
        road.save_language("en")
        codes, tokens = [], []

        # 7. Sign in keeping the session, then Close in the prompt.
        first = road.start_launcher(prefix + "first")
        codes.append(road.sign_in(first, DEMO, keep=True))
        first.wait_account_panel()
        tokens.append(road.wait_until(lambda: road.account(DEMO)["refresh_token"], 10, "the token"))
        record = road.wait_until(lambda: self.kept_session(road), 10, "the kept session")
        self.assertEqual(json.loads(record)["refresh_token"], tokens[-1])
        if not road.keyring:
            self.assertEqual(stat.S_IMODE(os.stat(road.session_file()).st_mode), 0o600)
            first.wait_log(FALLBACK_WARN)
        else:
            self.assertFalse(road.session_file().exists())
            self.assertEqual(first.log_count(FALLBACK_WARN), 0)
        first.close_to_prompt()
        first.shot(prefix + "07-close-prompt")
        first.click(*rs.PROMPT_CLOSE)
        self.assertEqual(first.wait_exit(15), 0, first.stderr())

        # The restart: quick access, one click, the rotated token kept.
        second = road.start_launcher(prefix + "second")
        second.shot(prefix + "07-quick-access")
        second.click(*rs.QUICK_ACCESS)
        second.wait_log("Quick access: sending refresh token")
        rotated = road.wait_until(lambda: (road.account(DEMO)["refresh_token"] or None) != tokens[-1] and
                                  road.account(DEMO)["refresh_token"], 20, "the rotated token")
        tokens.append(rotated)
        second.wait_account_panel()
        second.shot(prefix + "07-signed-in-by-quick-access")
        road.wait_until(lambda: (self.kept_session(road) or "").find(rotated) >= 0, 10, "the rotated token kept")

        # 8. End session: logged out on the server, the window gone, exit 0 by the deadline.
        start = road.mark()
        second.close_to_prompt()
        second.click(*rs.PROMPT_END_SESSION)
        road.wait_until(lambda: not road.x.run(["xdotool", "search", "--onlyvisible", "--class",
                                                "orvix-launcher"]).stdout.strip(), 5, "the window hidden")
        self.assertEqual(second.wait_exit(8), 0, second.stderr())
        self.assertIsNotNone(road.stack.game_server.wait_for(f"signed out {DEMO}", 0, start))
        self.assertEqual(road.account(DEMO)["refresh_token"], "")
        self.assertIsNone(self.kept_session(road))
        self.assertFalse(road.session_file().exists())
        # SIGTERM ends both services before the 5 s that would bring SIGKILL.
        road.stack.stop()
        self.assertEqual((road.stack.game_server.process.returncode, road.stack.service.process.returncode), (0, 0))
        self.assertEqual(road.secret_hits([rs.DEMO_PASSWORD, *codes, *tokens]), [])

    def test_kept_in_the_keyring(self):
        with Road("session_keyring", keyring=True) as road:
            self.run_road(road, "")

    def test_kept_in_the_fallback_file_without_a_bus(self):
        with Road("session_file", keyring=False) as road:
            self.run_road(road, "09-no-bus-")


if __name__ == "__main__":
    rs.main()
