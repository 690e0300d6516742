"""The road's first run against the demo stack: the language picker alone on an empty
configuration, English saved, the logo opening the dev site, the game server's background cached
as served; then a newcomer
registers through the served terms, the printed code and a password, is signed in, and switches
account. No secret typed or printed reaches a file, a log or the launcher's output."""
import json
import time
import unittest

import road_support as rs
from road_support import Road

NEWCOMER = "newcomer@gmail.com"
NEWCOMER_PASSWORD = "Harbour-Violet-58"


def scroll_terms_to_the_end(app):
    for _ in range(40):
        app.xdo("mousemove", "--window", app.window, str(rs.TERMS_TEXT[0]), str(rs.TERMS_TEXT[1]), "click", "5")
    time.sleep(0.5)


class FirstRunTest(unittest.TestCase):
    def test_picker_then_registration_then_switch_account(self):
        with Road("first_run") as road:
            road.install_launcher()
            app = road.start_launcher("first-run")
            language = road.config / "Orvix" / "language"
            self.assertFalse(language.exists())
            app.shot("01-language-picker")
            app.click(*rs.PICKER_ROW(rs.LANGUAGES.index("en")))
            road.wait_until(language.exists, 10, "the saved language")
            self.assertEqual(language.read_text(), "en")

            # The logo hands the desktop's opener the site, here the service on loopback.
            app.click(*rs.SITE_LOGO)
            road.wait_until(road.opened, 10, "the opener's record")
            self.assertEqual(road.opened(), [[rs.build_setting("k_site_url")]])

            app.wait_log("Background image loaded successfully")
            cached = road.data / "Orvix" / "cache" / "vantorel-background.img"
            self.assertEqual(cached.read_bytes(), (rs.BUILD / "demo" / "background.png").read_bytes())

            # Registration: the terms and the privacy text, both fetched in English.
            app.click(*rs.SIGN_UP_LINK)
            app.click(*rs.EMAIL_FIELD)
            app.type(NEWCOMER)
            app.click(*rs.REGISTER_SUBMIT)
            served = rs.BUILD / "demo" / "service" / "v1" / "legal" / "vantorel"
            terms = json.loads((served / "terms.en").read_text())
            privacy = json.loads((served / "privacy.en").read_text())
            app.wait_log(f"Legal texts loaded (en): terms v{terms['version']}, privacy v{privacy['version']}")
            time.sleep(0.5)
            app.shot("02-terms")
            scroll_terms_to_the_end(app)
            app.shot("02-terms-end")
            start = road.mark()
            app.click(*rs.TERMS_AGREE)
            app.click(*rs.TERMS_SIGN_UP)
            code = road.code_for(NEWCOMER, start=start)
            time.sleep(0.8)
            app.click(*rs.FIRST_CODE_CELL)
            app.type(code)
            app.shot("02-registration-code")
            app.click(*rs.CODE_SUBMIT)
            time.sleep(1.0)
            app.click(*rs.NEW_PASSWORD)
            app.type(NEWCOMER_PASSWORD)
            app.click(*rs.CONFIRM_PASSWORD)
            app.type(NEWCOMER_PASSWORD)
            app.shot("02-create-password")
            app.click(*rs.CREATE_PASSWORD_SUBMIT)
            app.wait_account_panel()
            token = road.wait_until(lambda: (road.account(NEWCOMER) or {}).get("refresh_token"), 10,
                                    "the newcomer's account and token")
            app.shot("02-registered-signed-in")

            # Switch account: back to the e-mail form, and nothing was kept.
            app.click(*rs.ACCOUNT_SWITCH)
            road.wait_until(lambda: not app.shows_account_panel(), 10, "the e-mail form")
            app.shot("02-switched-account")
            self.assertIsNone(road.keyring_lookup())
            self.assertFalse(road.session_file().exists())

            app.click(*rs.CLOSE_BUTTON)
            self.assertEqual(app.wait_exit(15), 0, app.stderr())
            self.assertEqual(road.secret_hits([NEWCOMER_PASSWORD, code, token]), [])


if __name__ == "__main__":
    rs.main()
