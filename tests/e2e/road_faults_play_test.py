"""Play while the game server is down: the launcher shows its retry toast and tries again every
15 s. A server restarted with its state accepts the kept session at the retry and the game
starts; one restarted without it no longer knows the session, so the player is told the session
expired, sees the e-mail form and nothing is kept."""
import time
import unittest

import road_support as rs
from road_faults import notice
from road_support import Road

DEMO = "demo@gmail.com"
UNREACHABLE = "Server unreachable, retrying in 15 s"
RETRIED = "Vantorel: retrying the pending request"


class PlayWhileTheServerIsDownTest(unittest.TestCase):
    def play_while_down(self, road, app, attempt, shot):
        """Kills the game server, presses Play and waits for the retry toast."""
        road.stack.game_server.process.kill()
        road.stack.game_server.process.wait()
        app.click(*rs.ACTION_BUTTON)
        app.wait_log("Validating session before launching vantorel", start=attempt)
        app.wait_log(UNREACHABLE, start=attempt)
        time.sleep(0.3)
        app.shot(shot)

    def test_the_retry_starts_the_game_or_ends_a_session_the_server_forgot(self):
        with Road("faults_play") as road:
            road.install_launcher()
            road.save_language("en")
            app = road.start_launcher("play")
            road.sign_in(app, DEMO, keep=True)
            app.wait_account_panel()
            road.wait_until(road.keyring_lookup, 10, "the kept session")
            app.install_game("1.0.0")

            # Restarted with its state: the retry confirms the session and the game starts.
            self.play_while_down(road, app, 0, "01-retry-toast")
            road.stack.restart_game_server(with_state=True)
            app.wait_log(RETRIED, 25)
            app.wait_log("vantorel launched (pid", 10)
            client = road.client_window()
            time.sleep(1.0)
            road.shot_of(client, "02-client-after-the-retry")
            self.assertEqual(app.log_count(UNREACHABLE), 1, app.stderr())
            road.click_in(client, *rs.CLIENT_QUIT)
            app.wait_log("vantorel exited")
            road.wait_until(lambda: "Normal" in app.wm_state(), 10, "the launcher back")
            app.wait_account_panel()

            # Restarted without it: the kept session is refused at the retry and forgotten.
            self.play_while_down(road, app, 1, "03-retry-toast-again")
            road.stack.restart_game_server(with_state=False)
            app.wait_log(RETRIED, 25, start=1)
            app.wait_log(notice("en", "session-expired-title", "session-expired"), 10, stream="stdout")
            road.wait_until(lambda: not app.shows_account_panel(), 10, "the e-mail form")
            time.sleep(0.5)
            app.shot("04-session-expired-email-form")
            self.assertEqual(app.log_count("vantorel launched"), 1, app.stderr())
            self.assertIsNone(road.keyring_lookup())
            self.assertFalse(road.session_file().exists())


if __name__ == "__main__":
    rs.main()
