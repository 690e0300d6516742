# Orvix Launcher — Nederlands
# Dezelfde sleutels en variabelen als de Engelse catalogus, in dezelfde volgorde.
# Schrijf ij altijd als twee letters (i en j): het lettertype van de knoppen kent de ligatuur niet.

## Algemeen

common-ok = OK
common-cancel = Annuleren
dialog-error = Fout
dialog-attention = Let op
dialog-login = Inloggen
dialog-unknown-error = Onbekende fout

## Taalkeuze

language-picker-title = Taal

## Inloggen

auth-login-title = Inloggen
auth-register-title = Account aanmaken
auth-login-toggle = Nog geen account? Registreer je
auth-register-toggle = Heb je al een account? Log in
login-email-label = E-mail
login-email-placeholder = jij@voorbeeld.nl
login-keep-session = Ingelogd blijven
login-keep-session-warning = Dit apparaat houdt een sessie met het account verbonden, zodat je niet opnieuw hoeft in te loggen.
login-enter-as = Doorgaan als
login-use-other-account = Ander account gebruiken
login-email-empty = Vul je e-mailadres in
login-email-invalid = Ongeldig e-mailadres
login-email-bad-domain = Ongeldig domein
login-email-bad-domain-title = E-mailprovider niet toegestaan
login-email-bad-domain-help =
    E-mailadressen van "@{ $domain }" kun je niet gebruiken om in te loggen of een account aan te maken.

    Om accounts te beschermen tegen spam en wegwerpadressen accepteren we alleen deze providers:

    { $domains }

    Gebruik een e-mailadres van een van deze providers en probeer het opnieuw.
login-code-sent = Code verstuurd
login-code-sent-to = Er is een toegangscode naar je e-mail gestuurd: { $email }
login-email-not-registered-title = E-mailadres niet geregistreerd
login-email-not-registered = Het e-mailadres { $email } is niet geregistreerd. Klik op "Nog geen account? Registreer je" om een account aan te maken.
login-response-email-not-registered = E-mailadres niet geregistreerd: { $email }
login-response-banned = Je account is verbannen.
login-response-session-refreshed = De vorige sessie is beëindigd. Er is een nieuwe code gestuurd naar: { $email }
login-response-under-review = Je account wordt beoordeeld. Wacht tot de beoordeling is afgerond.

## Bevestigingscode

code-form-title = Voer de code in
code-form-label = Code
code-form-submit = Inloggen
code-incomplete = Vul alle vakjes van de code in.
code-invalid-title = Ongeldige code

## Registratie

register-dialog-title = Registreren
register-code-sent = Er is een registratiecode naar je e-mail gestuurd.
register-code-sent-to = Er is een registratiecode naar je e-mail gestuurd: { $email }
code-check-spam = Geen e-mail ontvangen? Kijk ook in je spammap (ongewenste e-mail).
register-email-registered-title = E-mailadres al geregistreerd
register-email-registered = Het e-mailadres { $email } is al geregistreerd. Klik op "Heb je al een account? Log in" om het te gebruiken.

## Gebruiksvoorwaarden

terms-title = Gebruiksvoorwaarden en privacybeleid
terms-accept = Ik heb de Gebruiksvoorwaarden en het Privacybeleid gelezen en ga ermee akkoord.
terms-register = Registreren
terms-loading = Gebruiksvoorwaarden en privacybeleid laden…
terms-error = De Gebruiksvoorwaarden en het Privacybeleid konden niet worden geladen. Controleer je verbinding, sluit dit venster en probeer het opnieuw.
terms-consent = Door het vakje hieronder aan te vinken en op "Registreren" te klikken, bevestig je dat je alle bovenstaande voorwaarden hebt gelezen, begrepen en geaccepteerd. Ben je minderjarig, dan moet ook een ouder of wettelijke voogd namens jou akkoord gaan.

## Account en sessie

account-connected-as = Ingelogd als
account-sign-out = Uitloggen
session-expired-title = Sessie verlopen
session-expired = Je sessie is verlopen. Log opnieuw in.
session-ended-title = Sessie beëindigd
session-connected-elsewhere = Er is op een ander apparaat met je account ingelogd, daarom is deze sessie beëindigd.

## Blokkerende meldingen (beoordeling, onderhoud, straf)

review-title = Account wordt beoordeeld
review-message = Je account wordt beoordeeld. Wacht tot de beoordeling is afgerond; we laten het je per e-mail weten.
maintenance-title = Server in onderhoud
maintenance-default-message = Over een paar uur zijn we terug.
penalty-title = Account geschorst
penalty-date = Datum
penalty-expires = Verloopt op
penalty-type = Type
penalty-reason = Reden
penalty-reason-missing = Geen reden opgegeven
penalty-evidence = Bewijs
penalty-permanent = Permanent
penalty-date-format = { $day }-{ $month }-{ $year } ({ $hour }:{ $minute })
penalty-ack-disciplined = Het spijt me, ik ben een gedisciplineerd persoon geworden
penalty-ack-apology = Ik begrijp mijn fout en bied de community mijn excuses aan
penalty-ack-new-person = Het spijt me, ik ben een nieuw mens geworden
penalty-cat-hack = Valsspelen
penalty-cat-offense = Belediging
penalty-cat-prejudice = Vooroordelen
penalty-cat-racism = Racisme
penalty-cat-xenophobia = Vreemdelingenhaat
penalty-cat-sexism = Seksisme
penalty-cat-fatphobia = Discriminatie op gewicht
penalty-cat-religious = Religieuze onverdraagzaamheid
penalty-cat-spam = Spam
penalty-cat-bad-name = Ongepaste naam
penalty-cat-forbidden-sale = Verboden verkoop
penalty-cat-impersonation = Zich uitgeven voor een ander
penalty-cat-unspecified = Niet opgegeven

## Authenticatiefouten

auth-error-invalid-email = Ongeldig e-mailadres
auth-error-unauthorized-domain = E-maildomein niet toegestaan
auth-error-email-registered = E-mailadres al geregistreerd
auth-error-invalid-code = Ongeldige of verlopen code
auth-error-email-not-found = E-mailadres niet gevonden
auth-error-account-banned = Account verbannen
auth-error-rate-limited = Te veel pogingen. Wacht even voordat je het opnieuw probeert
auth-error-email-send-failed = De e-mail kon niet worden verstuurd. Probeer het opnieuw
auth-error-internal = Interne serverfout
auth-error-connected-elsewhere = Er is vanaf een ander apparaat op je account ingelogd
auth-error-under-review = Account wordt beoordeeld
auth-error-comm-banned = Communicatie tijdelijk beperkt
auth-error-maintenance = Server in onderhoud.
auth-error-account-locked = Te vaak een verkeerde code. Probeer het over { $minutes } min opnieuw.
auth-error-retry-after = Te veel pogingen. Wacht { $seconds } s en probeer het opnieuw.
auth-error-service-unavailable = De dienst is tijdelijk niet beschikbaar. Probeer het over een paar minuten opnieuw.
auth-error-code-expired = De code is verlopen. Er is een nieuwe code naar je e-mail gestuurd.
auth-error-generic = Inloggen is niet gelukt. Probeer het opnieuw.

## Netwerk

network-error-title = Verbindingsfout
network-not-connected = Niet verbonden
network-server-full = De server is vol. Probeer het over een paar minuten opnieuw.
network-connection-failed = Verbinding mislukt: { $error }
network-response-timeout = Het duurde te lang voordat de server antwoordde
network-logout-timeout = Het uitloggen duurde te lang
network-server-not-configured = De Vantorel-server is niet ingesteld.
network-invalid-address = Ongeldig serveradres: { $host }
network-connect-timeout = Het verbinden met de server duurde te lang
network-retrying = Geen verbinding met de server. Nieuwe poging over { $seconds } s.
network-message-too-large = Bericht te groot
network-server-closed = De server heeft de verbinding verbroken.
network-invalid-response = Ongeldig antwoord van de server
network-launcher-outdated = De launcher is verouderd. Werk hem bij om Vantorel te spelen.
network-unexpected-response = Fout: onverwacht antwoord van de server
network-kicked-rate-limited = Te veel pogingen. Wacht even voordat je het opnieuw probeert.
network-kicked-banned = Toegang geblokkeerd door de server.
network-kicked-shutdown = De server wordt opnieuw opgestart. Probeer het zo opnieuw.
network-kicked-timeout = Er is een time-out opgetreden in de verbinding met de server.

## Afsluiten en systeemvakmenu

close-prompt-title = Orvix Launcher sluiten
close-prompt-close-label = Sluiten:
close-prompt-close-help = sluit alleen de launcher. Het geopende spel blijft draaien.
close-prompt-end-session-label = Sessie beëindigen:
close-prompt-end-session-help = logt uit bij het account, verwijdert de sessie die op deze computer is opgeslagen en sluit de launcher en het spel.
close-prompt-end-session = Sessie beëindigen
close-prompt-close = Sluiten
tray-menu-open = Orvix Launcher openen
tray-menu-close = Afsluiten

## Spelpaneel en spelstatus

game-login-required-title = Inloggen
game-login-required = Log in met je account om te spelen.
game-already-running-title = Spel al geopend
game-already-running = Het spel is al geopend op deze computer. Er kan maar één spelclient tegelijk draaien.
login-blocked-game-running-title = Spel geopend
login-blocked-game-running = Sluit het spel voordat je met een ander account inlogt. Per computer kan maar één account spelen.
game-handoff-failed = De sessie kon niet aan het spel worden doorgegeven.
game-launch-failed = Het spel kon niet worden geopend: { $error }
game-action-checking = Controleren…
game-action-retry = Opnieuw proberen
game-action-coming-soon = Binnenkort
game-action-download = Downloaden
game-action-downloading = Downloaden…
game-action-install = Installeren
game-action-installing = Installeren…
game-action-opening = Openen…
game-action-play = Spelen
game-action-maintenance = In onderhoud..
game-action-maintenance-tooltip = Over een paar minuten zijn we terug
game-action-update = Bijwerken
game-action-updating = Bijwerken…
game-action-update-launcher = Launcher bijwerken
game-action-running = Actief
game-status-checking = Zoeken naar updates…
game-status-unavailable = Nog niet beschikbaar om te downloaden.
game-status-version-size = Versie { $version } · { $size }
game-status-version = Versie { $version }
game-status-downloading = Downloaden… { $percent }%
game-status-ready-to-install = Download voltooid — klaar om te installeren.
game-status-installing = Installeren…
game-status-dev-build = Ontwikkeling — lokale build
game-status-installed = Versie { $version } geïnstalleerd
game-status-update-available = Nieuwe versie { $remote } beschikbaar (geïnstalleerd: { $installed })
launcher-update-available = Nieuwe launcherversie ({ $version }) — werk bij om te spelen
launcher-update-restarting = Launcher wordt opnieuw gestart…
game-status-running = Het spel is geopend.

## Downloaden, installeren, zelfupdate en manifest

install-error-downloads-dir = De downloadmap kon niet worden aangemaakt: { $error }
install-error-download = Downloaden mislukt: { $error }
install-error-write-download = De download kon niet worden opgeslagen: { $error }
install-error-connection-lost = Verbinding verbroken tijdens het downloaden: { $error }
install-error-disk-full = De download kon niet worden opgeslagen (schijf vol?): { $error }
install-error-incomplete = Download onvolledig ({ $received } van { $total } bytes). Probeer het opnieuw.
install-error-corrupted = Beschadigd bestand (SHA-256 komt niet overeen). Probeer het opnieuw.
install-error-signature = Ongeldige pakkethandtekening. Er is mogelijk met de download geknoeid — probeer het opnieuw.
launcher-update-error-package = Het launcherpakket is onvolledig. Probeer het later opnieuw.
launcher-update-error-start = De launcherupdate kon niet worden gestart. Controleer of je antivirus hem blokkeert en probeer het opnieuw.
launcher-update-error-swap = De bestanden van de launcher konden niet worden vervangen (code { $code }). Sluit alle programma's die de launchermap kunnen gebruiken en probeer het opnieuw; blijft het mislukken, installeer dan opnieuw met het installatieprogramma.
launcher-update-error-translocated = Orvix Launcher draait vanaf een tijdelijke locatie en kan zichzelf niet bijwerken. Verplaats hem naar een vaste map, open hem opnieuw en probeer het nog eens.
launcher-update-error-readonly = Deze gebruiker kan niet schrijven in de map waarin Orvix Launcher is geïnstalleerd. Download de nieuwste versie van de website, of log in met een beheerdersaccount om bij te werken.
install-error-release-mismatch = Het gedownloade pakket komt niet overeen met de gepubliceerde versie. Probeer het later opnieuw.
install-error-insecure-url = Downloadadres niet toegestaan (alleen HTTPS): { $url }
game-running-close-to-update = Sluit het spel voordat je installeert of bijwerkt.
install-error-decrypt = Het pakket kon niet worden ontsleuteld. Probeer het opnieuw of installeer opnieuw.
install-error-finish-download = De download kon niet worden afgerond: { $error }
install-error-game-dir = De spelmap kon niet worden aangemaakt: { $error }
install-error-package-missing = Pakket niet gevonden: { $error }
install-error-package-invalid = Ongeldig pakket: { $error }
install-error-unsafe-path = Pakket geweigerd: onveilig pad ({ $path })
install-error-create = Aanmaken van { $path } mislukt: { $error }
install-error-file-in-use = Kan { $path } niet schrijven — sluit het spel en probeer het opnieuw ({ $error })
install-error-extract = Uitpakken van { $path } mislukt: { $error }
install-error-missing-exe = Het uitvoerbare bestand { $exe } ontbreekt in het pakket
install-error-register = Registreren van de installatie mislukt: { $error }
manifest-error-fetch = Kan niet controleren op updates: { $error }
manifest-error-invalid = Ongeldig manifest: { $error }
manifest-error-schema = Manifestversie { $schema } — werk de launcher bij.

## Wachtwoord en code per e-mail

login-password-label = Wachtwoord
login-password-placeholder = Je wachtwoord
login-password-empty = Vul je wachtwoord in
login-forgot-password = Wachtwoord vergeten
password-rules = 8 tot 64 tekens. Vermijd makkelijke wachtwoorden, reeksen (123456, abcdef) en je e-mailadres.
password-new-label = Nieuw wachtwoord
password-new-placeholder = Kies een wachtwoord
password-confirm-label = Wachtwoord bevestigen
password-confirm-placeholder = Typ het wachtwoord nogmaals
password-create-title = Maak je wachtwoord aan
password-create-submit = Wachtwoord aanmaken en inloggen
password-reset-title = Wachtwoord wijzigen
password-reset-submit = Nieuw wachtwoord opslaan
password-reset-code-sent = We hebben een code om je wachtwoord te wijzigen gestuurd naar: { $email }
password-reset-done = Je wachtwoord is gewijzigd. Log in met je nieuwe wachtwoord.
password-too-short = Het wachtwoord moet minstens 8 tekens lang zijn.
password-too-long = Het wachtwoord mag hoogstens 64 tekens lang zijn.
password-common = Dit wachtwoord komt te vaak voor. Kies er een dat moeilijker te raden is.
password-repeated = Het wachtwoord mag niet uit één herhaald teken bestaan.
password-sequence = Het wachtwoord mag geen reeksen bevatten zoals 123456, abcdef of qwerty.
password-contains-email = Het wachtwoord mag je e-mailadres niet bevatten.
password-mismatch = De wachtwoorden komen niet overeen.
auth-error-invalid-password = Onjuist e-mailadres of wachtwoord.
auth-error-weak-password = Dit wachtwoord wordt niet geaccepteerd. Kies een sterker wachtwoord.
auth-error-password-required = De tijd om de code in te voeren is verstreken. Log opnieuw in met je e-mailadres en wachtwoord.
auth-error-registration-expired = De tijd om het wachtwoord aan te maken is verstreken. Registreer je opnieuw.
auth-error-machine-in-use = Op deze computer speelt al een ander account Vantorel. Sluit het om met dit account te spelen.
auth-error-hardware-under-review = Deze computer wordt beoordeeld. Wacht tot de beoordeling is afgerond voordat je inlogt.
code-resend = Code opnieuw sturen
code-resend-wait = Code opnieuw sturen over { $seconds } s
code-resent-to = We hebben een nieuwe code gestuurd naar: { $email }

## Waarschuwing voor mogelijke dreiging bij installatie

install-threat-title = Waarschuwing voor mogelijke dreiging
install-threat-body =
    De beveiliging van je besturingssysteem kan het spel als dreiging markeren wanneer je het installeert of voor het eerst opent.

    Dat komt doordat het programma nog geen erkende digitale handtekening heeft, niet doordat er iets mis mee is.

    Alle bestanden worden van onze servers gedownload en vóór de installatie gecontroleerd aan de hand van hun gepubliceerde handtekening.

    Wordt het spel geblokkeerd of worden er bestanden verwijderd, sta het dan zo toe:

    1) Open je beveiligingsinstellingen en ga naar de bescherming tegen virussen en bedreigingen.
    2) Voeg de map C:\Brennacor toe aan de uitsluitingen.
    3) Ga terug naar Orvix Launcher en installeer het spel opnieuw.

## Spel verwijderen

game-uninstall-title = { $game } verwijderen
game-uninstall-confirm =
    { $game } van deze computer verwijderen?

    De map { $folder } wordt verwijderd. Je account en spelinstellingen blijven bewaard, en je kunt het spel opnieuw installeren via Orvix Launcher.
game-uninstall-running = { $game } is geopend. Sluit het spel en probeer het opnieuw.
game-uninstall-done = { $game } is verwijderd. Open Orvix Launcher en klik op "Downloaden" om weer te spelen.
game-uninstall-failed =
    Niet alle bestanden konden worden verwijderd: { $error }

    Sluit alle programma's die de spelmap gebruiken en probeer het opnieuw.
