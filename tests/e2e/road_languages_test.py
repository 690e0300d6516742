"""The road in each of the six languages against the demo stack: the e-mail form, the terms
fetched in that language, the code form, the installed library and the penalty dialog, each in a
picture ($ORVIX_E2E_SHOTS), and the notices the launcher prints without a session bus equal to
that language's catalogue. One test per language, so ctest can run them side by side:
    road_languages_test.py LanguagesRoadTest.test_ja"""
import json
import time
import unittest

import road_support as rs
from road_support import Road

DEMO = "demo@gmail.com"
BANNED = "banned@gmail.com"
NEWCOMER = "newcomer@gmail.com"
# The create-account form's link back to the e-mail form, and the terms dialog's Cancel.
SIGN_IN_LINK = (178, 481)
TERMS_CANCEL = (469, 631)
BACKGROUND_PROBE = (800, 300)


def served(name, legal_code):
    folder = rs.BUILD / "demo" / "service" / "v1" / "legal" / "vantorel"
    return json.loads((folder / f"{name}.{legal_code}").read_text())


class LanguagesRoadTest(unittest.TestCase):
    def road_in(self, language):
        texts = rs.catalogue(language)
        legal_code = language.lower()
        with Road("languages_" + legal_code, keyring=False) as road:
            road.install_launcher()
            road.save_language(language)
            app = road.start_launcher(legal_code)
            shot = f"10-{legal_code}-"

            # The e-mail and code forms, then the library installed.
            code = road.sign_in(app, DEMO, keep=False, shots=shot)
            app.wait_account_panel()
            token = road.account(DEMO)["refresh_token"]
            no_dialog = app.pixels([BACKGROUND_PROBE])
            notice = texts["login-code-sent-to"].replace("{ $email }", DEMO)
            self.assertIn(f"[INFO] {texts['dialog-login']}: {notice}\n\n{texts['code-check-spam']}\n", app.stdout())
            app.click(*rs.ACTION_BUTTON)
            # The frame that logs the line makes the button install: a click sent after it is
            # handled in a later frame, on the same button.
            app.wait_log("vantorel downloaded and verified", 30)
            app.click(*rs.ACTION_BUTTON)
            app.wait_log("vantorel 1.0.0 installed", 30)
            time.sleep(0.5)
            app.shot(shot + "installed-library")
            self.assertIn(f"[INFO] {texts['install-threat-title']}: ", app.stdout())

            # The terms, fetched in this language.
            app.click(*rs.ACCOUNT_SWITCH)
            road.wait_until(lambda: not app.shows_account_panel(), 10, "the e-mail form")
            app.click(*rs.SIGN_UP_LINK)
            road.wait_until(app.shows_registration_form, 10, "the registration form")
            app.click(*rs.EMAIL_FIELD)
            app.type(NEWCOMER)
            app.click(*rs.REGISTER_SUBMIT)
            terms, privacy = served("terms", legal_code), served("privacy", legal_code)
            app.wait_log(f"Legal texts loaded ({legal_code}): terms v{terms['version']}, privacy v{privacy['version']}")
            road.wait_until(lambda: app.pixels([BACKGROUND_PROBE]) != no_dialog, 10, "the terms dialog")
            app.shot(shot + "terms")
            app.click(*TERMS_CANCEL)
            road.wait_until(lambda: app.pixels([BACKGROUND_PROBE]) == no_dialog, 10, "the terms dialog closed")
            app.click(*SIGN_IN_LINK)
            road.wait_until(app.shows_sign_in_form, 10, "the e-mail form")

            # The penalty dialog.
            app.click(*rs.EMAIL_FIELD)
            app.key("ctrl+a", "BackSpace")
            app.type(BANNED)
            app.click(*rs.PASSWORD_FIELD)
            app.type(rs.DEMO_PASSWORD)
            app.click(*rs.SUBMIT)
            road.wait_until(lambda: app.pixels([BACKGROUND_PROBE]) != no_dialog, 20, "the penalty dialog")
            time.sleep(0.5)
            app.shot(shot + "penalty-dialog")
            app.click(*rs.DIALOG_OK)
            road.wait_until(lambda: app.pixels([BACKGROUND_PROBE]) == no_dialog, 10, "the dialog closed")
            app.click(*rs.CLOSE_BUTTON)
            self.assertEqual(app.wait_exit(15), 0, app.stderr())
            self.assertEqual(road.secret_hits([rs.DEMO_PASSWORD, code, token]), [])


for _language in rs.LANGUAGES:
    setattr(LanguagesRoadTest, "test_" + _language.lower().replace("-", "_"),
            lambda self, language=_language: self.road_in(language))

if __name__ == "__main__":
    rs.main()
