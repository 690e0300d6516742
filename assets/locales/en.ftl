# Orvix Launcher — English (reference catalogue)
# Every message enters this file first; the other catalogues hold the same keys and variables.

## Common

common-ok = OK
common-cancel = Cancel
dialog-error = Error
dialog-attention = Attention
dialog-login = Sign in
dialog-unknown-error = Unknown error

## Language picker

language-picker-title = Language

## Sign-in

auth-login-title = Sign in
auth-register-title = Create account
auth-login-toggle = Don't have an account? Sign up
auth-register-toggle = Already have an account? Sign in
login-email-label = E-mail
login-email-placeholder = you@example.com
login-keep-session = Keep me signed in
login-keep-session-warning = This device will keep a session connected to the account without the need to sign in.
login-enter-as = Enter as
login-use-other-account = Use another account
login-email-empty = Enter your e-mail
login-email-invalid = Invalid e-mail
login-email-bad-domain = Invalid domain
login-email-bad-domain-title = E-mail provider not accepted
login-email-bad-domain-help =
    E-mails from "@{ $domain }" can't be used to sign in or create an account.

    To protect accounts against spam and disposable e-mails, only these providers are accepted:

    { $domains }

    Use an e-mail from one of them and try again.
login-code-sent = Code sent
login-code-sent-to = An access code was sent to your e-mail: { $email }
login-email-not-registered-title = E-mail not registered
login-email-not-registered = The e-mail { $email } is not registered. Click "Don't have an account? Sign up" to create an account.
login-response-email-not-registered = E-mail not registered: { $email }
login-response-banned = Your account has been banned.
login-response-session-refreshed = Previous session ended. A new code was sent to: { $email }
login-response-under-review = Your account is under review. Please wait for the process to finish.

## Confirmation code

code-form-title = Enter the code
code-form-label = Code
code-form-submit = Sign in
code-incomplete = Please fill in all the code fields.
code-invalid-title = Invalid code

## Registration

register-dialog-title = Sign up
register-code-sent = A registration code was sent to your e-mail.
register-code-sent-to = A registration code was sent to your e-mail: { $email }
code-check-spam = Didn't get the e-mail? Also check your spam (junk) folder.
register-email-registered-title = E-mail already registered
register-email-registered = The e-mail { $email } is already registered. Click "Already have an account? Sign in" to access it.

## Terms of use

terms-title = Terms of Use and Privacy Policy
terms-accept = I have read and agree to the Terms of Use and the Privacy Policy.
terms-register = Sign up
terms-loading = Loading the Terms of Use and the Privacy Policy…
terms-error = Could not load the Terms of Use and the Privacy Policy. Check your connection, close this window and try again.
terms-consent = By ticking the box below and pressing "Sign up", you confirm that you have read, understood and accepted all the terms above. If you are under the age of majority where you live, a parent or legal guardian must also agree to them for you.

## Account and session

account-connected-as = Signed in as
account-sign-out = Sign out
session-expired-title = Session expired
session-expired = Your session has expired. Please sign in again.
session-ended-title = Session ended
session-connected-elsewhere = Your account was signed in on another device, so this session was closed.

## Blocking dialogs (review, maintenance, penalty)

review-title = Account under review
review-message = Your account is under review. Please wait for the process to finish; we'll let you know by e-mail.
maintenance-title = Server under maintenance
maintenance-default-message = We'll be back within a few hours.
penalty-title = Account suspended
penalty-date = Date
penalty-expires = Expires on
penalty-type = Type
penalty-reason = Reason
penalty-reason-missing = Reason not provided
penalty-evidence = Evidence
penalty-permanent = Permanent
penalty-date-format = { $month }/{ $day }/{ $year } ({ $hour }:{ $minute })
penalty-ack-disciplined = I'm sorry, I have become a disciplined person
penalty-ack-apology = I understand my mistake and apologize to the community
penalty-ack-new-person = I'm sorry, I have become a new person
penalty-cat-hack = Hacking
penalty-cat-offense = Offense
penalty-cat-prejudice = Prejudice
penalty-cat-racism = Racism
penalty-cat-xenophobia = Xenophobia
penalty-cat-sexism = Sexism
penalty-cat-fatphobia = Fatphobia
penalty-cat-religious = Religious intolerance
penalty-cat-spam = Spam
penalty-cat-bad-name = Inappropriate name
penalty-cat-forbidden-sale = Prohibited sale
penalty-cat-impersonation = Impersonation
penalty-cat-unspecified = Not specified

## Authentication errors

auth-error-invalid-email = Invalid e-mail
auth-error-unauthorized-domain = E-mail domain not allowed
auth-error-email-registered = E-mail already registered
auth-error-invalid-code = Invalid or expired code
auth-error-email-not-found = E-mail not found
auth-error-account-banned = Account banned
auth-error-rate-limited = Too many attempts. Please wait before trying again
auth-error-email-send-failed = Failed to send the e-mail. Please try again
auth-error-internal = Internal server error
auth-error-connected-elsewhere = Your account was accessed from another device
auth-error-under-review = Account under review
auth-error-comm-banned = Communication temporarily restricted
auth-error-maintenance = Server under maintenance.
auth-error-account-locked = Too many wrong codes. Try again in { $minutes } min.
auth-error-retry-after = Too many attempts. Wait { $seconds } s and try again.
auth-error-service-unavailable = The service is temporarily unavailable. Please try again in a few minutes.
auth-error-code-expired = Code expired. A new code was sent to your e-mail.
auth-error-generic = Couldn't sign in. Please try again.

## Network

network-error-title = Connection error
network-not-connected = Not connected
network-server-full = The server is full. Please try again in a few minutes.
network-connection-failed = Connection failed: { $error }
network-response-timeout = Timed out waiting for the server's response
network-logout-timeout = Timed out waiting for the sign-out
network-server-not-configured = Vantorel server is not configured.
network-invalid-address = Invalid server address: { $host }
network-connect-timeout = Timed out connecting to the server
network-retrying = No connection to the server. Retrying in { $seconds } s.
network-message-too-large = Message too large
network-server-closed = The server closed the connection.
network-invalid-response = Invalid response from the server
network-launcher-outdated = The launcher is out of date. Update it to play Vantorel.
network-unexpected-response = Error: unexpected response from the server
network-kicked-rate-limited = Too many attempts. Please wait before trying again.
network-kicked-banned = Access blocked by the server.
network-kicked-shutdown = The server is restarting. Try again shortly.
network-kicked-timeout = The connection to the server timed out.

## Close prompt and tray menu

close-prompt-title = Close Orvix Launcher
close-prompt-close-label = Close:
close-prompt-close-help = closes only the launcher. The open game keeps running.
close-prompt-end-session-label = End session:
close-prompt-end-session-help = signs out of the account, deletes the session saved on this computer and closes the launcher and the game.
close-prompt-end-session = End session
close-prompt-close = Close
tray-menu-open = Open Orvix Launcher
tray-menu-close = Quit

## Game panel and game status

game-login-required-title = Sign in
game-login-required = Sign in with your account to play.
game-already-running-title = Game already open
game-already-running = The game is already open on this computer. Only one game client can run at a time.
login-blocked-game-running-title = Game open
login-blocked-game-running = Close the game before signing in with another account. Only one account can play per computer.
game-handoff-failed = Couldn't hand the session over to the game.
game-launch-failed = Couldn't open the game: { $error }
game-action-checking = Checking…
game-action-retry = Try again
game-action-coming-soon = Coming soon
game-action-download = Download
game-action-downloading = Downloading…
game-action-install = Install
game-action-installing = Installing…
game-action-opening = Opening…
game-action-play = Play
game-action-maintenance = In maintenance..
game-action-maintenance-tooltip = We will be back in a few minutes
game-action-update = Update
game-action-updating = Updating…
game-action-update-launcher = Update launcher
game-action-running = Running
game-status-checking = Checking for updates…
game-status-unavailable = Not available for download yet.
game-status-version-size = Version { $version } · { $size }
game-status-version = Version { $version }
game-status-downloading = Downloading… { $percent }%
game-status-ready-to-install = Download complete — ready to install.
game-status-installing = Installing…
game-status-dev-build = Development — local build
game-status-installed = Version { $version } installed
game-status-update-available = New version { $remote } available (installed: { $installed })
launcher-update-available = New launcher version ({ $version }) — update to play
launcher-update-restarting = Restarting the launcher…
game-status-running = The game is open.

## Download, installation, self-update and manifest

install-error-downloads-dir = Couldn't create the downloads folder: { $error }
install-error-download = Download failed: { $error }
install-error-write-download = Couldn't save the download: { $error }
install-error-connection-lost = Connection lost during the download: { $error }
install-error-disk-full = Failed to save the download (disk full?): { $error }
install-error-incomplete = Incomplete download ({ $received } of { $total } bytes). Please try again.
install-error-corrupted = Corrupted file (SHA-256 doesn't match). Please try again.
install-error-signature = Invalid package signature. The download may have been tampered with — please try again.
launcher-update-error-package = The launcher package is incomplete. Please try again later.
launcher-update-error-start = Could not start the launcher update. Check whether your antivirus is blocking it and try again.
launcher-update-error-swap = The launcher files could not be replaced (code { $code }). Close any program that may be using the launcher folder and try again; if it keeps failing, reinstall with the installer.
launcher-update-error-translocated = Orvix Launcher is running from a temporary location and cannot update itself. Move it to a permanent folder, open it again and try once more.
launcher-update-error-readonly = This user cannot write to the folder where Orvix Launcher is installed. Download the latest version from the website, or sign in with an administrator account to update it.
install-error-release-mismatch = The downloaded package does not match the published version. Please try again later.
install-error-insecure-url = Download address not allowed (HTTPS only): { $url }
game-running-close-to-update = Close the game before installing or updating.
install-error-decrypt = Could not decrypt the package. Please try again or reinstall.
install-error-finish-download = Couldn't finish the download: { $error }
install-error-game-dir = Couldn't create the game folder: { $error }
install-error-package-missing = Package not found: { $error }
install-error-package-invalid = Invalid package: { $error }
install-error-unsafe-path = Package rejected: unsafe path ({ $path })
install-error-create = Failed to create { $path }: { $error }
install-error-file-in-use = Couldn't write { $path } — close the game and try again ({ $error })
install-error-extract = Failed to extract { $path }: { $error }
install-error-missing-exe = Package is missing the executable { $exe }
install-error-register = Failed to register the installation: { $error }
manifest-error-fetch = Couldn't check for updates: { $error }
manifest-error-invalid = Invalid manifest: { $error }
manifest-error-schema = Manifest version { $schema } — update the launcher.

## Password and e-mailed code

login-password-label = Password
login-password-placeholder = Your password
login-password-empty = Enter your password
login-forgot-password = Forgot my password
password-rules = 8 to 64 characters. Avoid easy passwords, sequences (123456, abcdef) and your e-mail.
password-new-label = New password
password-new-placeholder = Create a password
password-confirm-label = Confirm password
password-confirm-placeholder = Type the password again
password-create-title = Create your password
password-create-submit = Create password and sign in
password-reset-title = Change password
password-reset-submit = Save new password
password-reset-code-sent = We sent a code to change your password to: { $email }
password-reset-done = Your password was changed. Sign in with your new password.
password-too-short = The password must have at least 8 characters.
password-too-long = The password can have at most 64 characters.
password-common = This password is too common. Choose one that is harder to guess.
password-repeated = The password can't be a single character repeated.
password-sequence = The password can't contain sequences such as 123456, abcdef or qwerty.
password-contains-email = The password can't contain your e-mail.
password-mismatch = The passwords don't match.
auth-error-invalid-password = Incorrect e-mail or password.
auth-error-weak-password = This password isn't accepted. Choose a stronger one.
auth-error-password-required = The time to enter the code is over. Sign in with your e-mail and password again.
auth-error-registration-expired = The time to create the password is over. Sign up again.
auth-error-machine-in-use = Another account is already playing Vantorel on this computer. Close it to play with this account.
auth-error-hardware-under-review = This computer is under review. Please wait for the process to finish before signing in.
code-resend = Resend code
code-resend-wait = Resend code in { $seconds } s
code-resent-to = We sent a new code to: { $email }

## Installation threat warning

install-threat-title = Possible threat warning
install-threat-body =
    Your operating system's protection may flag the game as a threat when it is installed or opened for the first time.

    This happens because the program does not carry a recognised digital signature yet, not because anything is wrong with it.

    Every file is downloaded from our servers and checked against its published signature before it is installed.

    If the game is blocked or its files are removed, allow it as follows:

    1) Open your security settings and go to the protection against viruses and threats.
    2) Add the folder C:\Brennacor to the exclusions.
    3) Come back to Orvix Launcher and install the game again.

## Game uninstall

game-uninstall-title = Uninstall { $game }
game-uninstall-confirm =
    Remove { $game } from this computer?

    The folder { $folder } will be deleted. Your account and game settings are kept, and you can install it again from Orvix Launcher.
game-uninstall-running = { $game } is open. Close the game and try again.
game-uninstall-done = { $game } was removed. To play again, open Orvix Launcher and click "Download".
game-uninstall-failed =
    Could not remove every file: { $error }

    Close any program using the game folder and try again.
