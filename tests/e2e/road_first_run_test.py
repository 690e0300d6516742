"""The road's first run against the demo stack: the language picker alone on an empty
configuration, English saved, the logo opening the dev site, the game server's background cached
as served; then a newcomer
registers through the served terms, the printed code and a password, is signed in, and switches
account. No secret typed or printed reaches a file, a log or the launcher's output."""
import json
import unittest

import road_support as rs
from road_support import Road

NEWCOMER = "newcomer@gmail.com"
NEWCOMER_PASSWORD = "Harbour-Violet-58"


# A spot of the terms dialog's Sign up button beside its label.
SIGN_UP_BESIDE_LABEL = (660, 620)
# The agreement box's left and right sides, its top and bottom, at the end of the terms.
AGREEMENT_BOX_SIDES = [(305, 559), (322, 559), (314, 550), (314, 567)]


def agreement_box_shown(app):
    """The agreement box stands where the terms end: its opposite sides drawn alike, unlike its
    inside (which the text lies over while the terms are not scrolled to their end)."""
    left, right, top, bottom, inside = app.pixels([*AGREEMENT_BOX_SIDES, rs.TERMS_AGREE])
    return left == right and top == bottom and inside not in (left, top)


def scroll_terms_to_the_end(app):
    for _ in range(40):
        app.xdo("mousemove", "--window", app.window, str(rs.TERMS_TEXT[0]), str(rs.TERMS_TEXT[1]), "click", "5")
    rs.wait_until(lambda: agreement_box_shown(app), 10, "the agreement box at the end of the terms")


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
            # The picker gone, so that the click on the logo meets the logo.
            road.wait_until(lambda: not app.shows_dialog(), 10, "the picker closed")

            # The logo hands the desktop's opener the site, here the service on loopback.
            app.click(*rs.SITE_LOGO)
            road.wait_until(road.opened, 10, "the opener's record")
            self.assertEqual(road.opened(), [[rs.build_setting("k_site_url")]])

            app.wait_log("Background image loaded successfully")
            cached = road.data / "Orvix" / "cache" / "vantorel-background.img"
            self.assertEqual(cached.read_bytes(), (rs.BUILD / "demo" / "background.png").read_bytes())

            # Registration: the terms and the privacy text, both fetched in English.
            app.click(*rs.SIGN_UP_LINK)
            road.wait_until(app.shows_registration_form, 10, "the registration form")
            app.click(*rs.EMAIL_FIELD)
            app.type(NEWCOMER)
            app.click(*rs.REGISTER_SUBMIT)
            served = rs.BUILD / "demo" / "service" / "v1" / "legal" / "vantorel"
            terms = json.loads((served / "terms.en").read_text())
            privacy = json.loads((served / "privacy.en").read_text())
            app.wait_log(f"Legal texts loaded (en): terms v{terms['version']}, privacy v{privacy['version']}")
            road.wait_until(app.shows_dialog, 10, "the terms dialog")
            app.shot("02-terms")
            scroll_terms_to_the_end(app)
            app.shot("02-terms-end")
            start = road.mark()
            sign_up_unticked = app.pixels([SIGN_UP_BESIDE_LABEL])
            app.click(*rs.TERMS_AGREE)
            # Sign up, enabled by the ticked box, is pressed once it shows so.
            road.wait_until(lambda: app.pixels([SIGN_UP_BESIDE_LABEL]) != sign_up_unticked, 10, "Sign up enabled")
            app.click(*rs.TERMS_SIGN_UP)
            code = road.code_for(NEWCOMER, start=start)
            road.wait_until(app.shows_code_cells, 10, "the code form")
            app.click(*rs.FIRST_CODE_CELL)
            app.type(code)
            app.shot("02-registration-code")
            app.click(*rs.CODE_SUBMIT)
            road.wait_until(app.shows_create_password_form, 10, "the create-password form")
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
