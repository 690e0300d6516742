"""Sign-in against a game server that misbehaves after its hello: undecodable frames, a closed
connection, then silence until the 30 s reply deadline; each is shown as the catalogue's text
and leaves the form usable, and once the server is normal again the sign-in succeeds. Afterwards
the launcher holds no more descriptors or threads than after its start-up. The closed connection
once more in Japanese."""
import time
import unittest

import road_support as rs
from road_faults import notice, resources
from road_support import Road

EMAIL = "demo@gmail.com"


def fill_form(app, email=EMAIL, password=rs.DEMO_PASSWORD):
    app.click(*rs.EMAIL_FIELD)
    app.type(email)
    app.click(*rs.PASSWORD_FIELD)
    app.type(password)


class SignInFaultsTest(unittest.TestCase):
    def submit_and_expect(self, app, language, key, shot):
        """One submission of the filled form, answered by the notice of `key`."""
        line = notice(language, "network-error-title", key)
        seen = app.log_count(line, "stdout")
        app.click(*rs.SUBMIT)
        app.wait_log(line, 20, start=seen, stream="stdout")
        time.sleep(0.5)
        app.shot(shot)

    def test_garbage_drop_and_stall_then_normal_signs_in(self):
        with Road("faults_sign_in") as road:
            road.install_launcher()
            road.save_language("en")
            app = road.start_launcher("faults")
            app.wait_log("Background image loaded successfully")
            time.sleep(2)
            started = resources(app)

            fill_form(app)
            road.server_command("garbage")
            self.submit_and_expect(app, "en", "network-invalid-response", "01-garbage")
            road.server_command("drop")
            self.submit_and_expect(app, "en", "network-server-closed", "02-drop")

            # Silence after the hello: the reply deadline, not earlier.
            road.server_command("stall")
            timeout = notice("en", "network-error-title", "network-response-timeout")
            app.click(*rs.SUBMIT)
            time.sleep(1)
            app.shot("03-stall-waiting")
            time.sleep(24)
            self.assertEqual(app.log_count(timeout, "stdout"), 0, "the answer is awaited for 30 s")
            app.wait_log(timeout, 20, stream="stdout")
            time.sleep(0.5)
            app.shot("04-stall-timed-out")

            time.sleep(5)
            after = resources(app)
            self.assertLessEqual(after[0], started[0], f"descriptors: after start-up {started}, after the faults {after}")
            self.assertLessEqual(after[1], started[1], f"threads: after start-up {started}, after the faults {after}")

            # The form takes new input: both fields emptied and typed again, and signed in.
            road.server_command("normal")
            for field in (rs.EMAIL_FIELD, rs.PASSWORD_FIELD):
                app.click(*field)
                app.key("ctrl+a", "BackSpace")
            road.sign_in(app, EMAIL, keep=False)
            app.wait_account_panel()
            app.shot("05-signed-in")
            self.assertEqual(app.log_count("Network error"), 3, app.stderr())

    def test_a_closed_connection_in_japanese(self):
        with Road("faults_sign_in_ja", keyring=False) as road:
            road.install_launcher()
            road.save_language("ja")
            app = road.start_launcher("ja")
            fill_form(app)
            road.server_command("drop")
            self.submit_and_expect(app, "ja", "network-server-closed", "drop-ja")


if __name__ == "__main__":
    rs.main()
