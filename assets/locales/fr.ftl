# Orvix Launcher — français
# Mêmes clés et variables que le catalogue anglais, dans le même ordre.

## Commun

common-ok = OK
common-cancel = Annuler
dialog-error = Erreur
dialog-attention = Attention
dialog-login = Connexion
dialog-unknown-error = Erreur inconnue

## Choix de la langue

language-picker-title = Langue

## Connexion

auth-login-title = Se connecter
auth-register-title = Créer un compte
auth-login-toggle = Pas encore de compte ? Inscrivez-vous
auth-register-toggle = Déjà un compte ? Connectez-vous
login-email-label = E-mail
login-email-placeholder = vous@exemple.fr
login-keep-session = Rester connecté
login-keep-session-warning = Cet appareil gardera une session connectée au compte, sans qu'il soit nécessaire de se reconnecter.
login-enter-as = Entrer en tant que
login-use-other-account = Utiliser un autre compte
login-email-empty = Saisissez votre e-mail
login-email-invalid = E-mail invalide
login-email-bad-domain = Domaine invalide
login-email-bad-domain-title = Fournisseur d'e-mail non accepté
login-email-bad-domain-help =
    Les e-mails en "@{ $domain }" ne peuvent pas servir à se connecter ni à créer un compte.

    Pour protéger les comptes contre le spam et les adresses jetables, seuls ces fournisseurs sont acceptés :

    { $domains }

    Utilisez une adresse de l'un d'eux et réessayez.
login-code-sent = Code envoyé
login-code-sent-to = Un code d'accès a été envoyé à votre adresse : { $email }
login-email-not-registered-title = E-mail non enregistré
login-email-not-registered = L'e-mail { $email } n'est pas enregistré. Cliquez sur "Pas encore de compte ? Inscrivez-vous" pour créer un compte.
login-response-email-not-registered = E-mail non enregistré : { $email }
login-response-banned = Votre compte a été banni.
login-response-session-refreshed = La session précédente a été fermée. Un nouveau code a été envoyé à : { $email }
login-response-under-review = Votre compte est en cours d'examen. Merci de patienter jusqu'à la fin de la procédure.

## Code de confirmation

code-form-title = Saisissez le code
code-form-label = Code
code-form-submit = Se connecter
code-incomplete = Veuillez remplir toutes les cases du code.
code-invalid-title = Code invalide

## Inscription

register-dialog-title = Inscription
register-code-sent = Un code d'inscription a été envoyé à votre adresse e-mail.
register-code-sent-to = Un code d'inscription a été envoyé à votre adresse : { $email }
code-check-spam = Vous n'avez pas reçu l'e-mail ? Vérifiez aussi votre dossier de spam (courrier indésirable).
register-email-registered-title = E-mail déjà enregistré
register-email-registered = L'e-mail { $email } est déjà enregistré. Cliquez sur "Déjà un compte ? Connectez-vous" pour y accéder.

## Conditions d'utilisation

terms-title = Conditions d'utilisation et politique de confidentialité
terms-accept = J'ai lu et j'accepte les Conditions d'utilisation et la Politique de confidentialité.
terms-register = S'inscrire
terms-loading = Chargement des Conditions d'utilisation et de la Politique de confidentialité…
terms-error = Impossible de charger les Conditions d'utilisation et la Politique de confidentialité. Vérifiez votre connexion, fermez cette fenêtre et réessayez.
terms-consent = En cochant la case ci-dessous et en cliquant sur "S'inscrire", vous confirmez avoir lu, compris et accepté l'ensemble des conditions ci-dessus. Si vous êtes mineur, l'un de vos parents ou votre représentant légal doit aussi les accepter pour vous.

## Compte et session

account-connected-as = Connecté en tant que
account-sign-out = Se déconnecter
session-expired-title = Session expirée
session-expired = Votre session a expiré. Veuillez vous reconnecter.
session-ended-title = Session terminée
session-connected-elsewhere = Votre compte s'est connecté sur un autre appareil : cette session a donc été fermée.

## Fenêtres bloquantes (examen, maintenance, sanction)

review-title = Compte en cours d'examen
review-message = Votre compte est en cours d'examen. Merci de patienter jusqu'à la fin de la procédure ; nous vous préviendrons par e-mail.
maintenance-title = Serveur en maintenance
maintenance-default-message = Nous serons de retour d'ici quelques heures.
penalty-title = Compte suspendu
penalty-date = Date
penalty-expires = Expire le
penalty-type = Type
penalty-reason = Motif
penalty-reason-missing = Motif non précisé
penalty-evidence = Preuve
penalty-permanent = Définitive
penalty-date-format = { $day }/{ $month }/{ $year } ({ $hour } h { $minute })
penalty-ack-disciplined = Je suis désolé, je suis devenu une personne disciplinée
penalty-ack-apology = Je comprends mon erreur et je présente mes excuses à la communauté
penalty-ack-new-person = Je suis désolé, je suis devenu une nouvelle personne
penalty-cat-hack = Triche
penalty-cat-offense = Insulte
penalty-cat-prejudice = Préjugés
penalty-cat-racism = Racisme
penalty-cat-xenophobia = Xénophobie
penalty-cat-sexism = Sexisme
penalty-cat-fatphobia = Grossophobie
penalty-cat-religious = Intolérance religieuse
penalty-cat-spam = Spam
penalty-cat-bad-name = Nom inapproprié
penalty-cat-forbidden-sale = Vente interdite
penalty-cat-impersonation = Usurpation d'identité
penalty-cat-unspecified = Non précisé

## Erreurs d'authentification

auth-error-invalid-email = E-mail invalide
auth-error-unauthorized-domain = Domaine d'e-mail non autorisé
auth-error-email-registered = E-mail déjà enregistré
auth-error-invalid-code = Code invalide ou expiré
auth-error-email-not-found = E-mail introuvable
auth-error-account-banned = Compte banni
auth-error-rate-limited = Trop de tentatives. Patientez avant de réessayer
auth-error-email-send-failed = Échec de l'envoi de l'e-mail. Veuillez réessayer
auth-error-internal = Erreur interne du serveur
auth-error-connected-elsewhere = Votre compte a été utilisé depuis un autre appareil
auth-error-under-review = Compte en cours d'examen
auth-error-comm-banned = Communication temporairement restreinte
auth-error-maintenance = Serveur en maintenance.
auth-error-account-locked = Trop de codes erronés. Réessayez dans { $minutes } min.
auth-error-retry-after = Trop de tentatives. Patientez { $seconds } s, puis réessayez.
auth-error-service-unavailable = Le service est momentanément indisponible. Réessayez dans quelques minutes.
auth-error-code-expired = Le code a expiré. Un nouveau code a été envoyé à votre adresse e-mail.
auth-error-generic = Connexion impossible. Veuillez réessayer.

## Réseau

network-error-title = Erreur de connexion
network-not-connected = Non connecté
network-server-full = Le serveur est plein. Réessayez dans quelques minutes.
network-connection-failed = Échec de la connexion : { $error }
network-response-timeout = Le serveur a mis trop de temps à répondre
network-logout-timeout = La déconnexion a pris trop de temps
network-server-not-configured = Le serveur de Vantorel n'est pas configuré.
network-invalid-address = Adresse du serveur invalide : { $host }
network-connect-timeout = La connexion au serveur a pris trop de temps
network-retrying = Pas de connexion au serveur. Nouvelle tentative dans { $seconds } s.
network-message-too-large = Message trop volumineux
network-server-closed = Le serveur a fermé la connexion.
network-invalid-response = Réponse du serveur invalide
network-launcher-outdated = Le launcher n'est pas à jour. Mettez-le à jour pour jouer à Vantorel.
network-unexpected-response = Erreur : réponse inattendue du serveur
network-kicked-rate-limited = Trop de tentatives. Patientez avant de réessayer.
network-kicked-banned = Accès bloqué par le serveur.
network-kicked-shutdown = Le serveur redémarre. Réessayez dans un instant.
network-kicked-timeout = La connexion au serveur a expiré.

## Fermeture et menu de la zone de notification

close-prompt-title = Fermer Orvix Launcher
close-prompt-close-label = Fermer :
close-prompt-close-help = ferme seulement le launcher. Le jeu ouvert continue de tourner.
close-prompt-end-session-label = Terminer la session :
close-prompt-end-session-help = déconnecte le compte, supprime la session enregistrée sur cet ordinateur et ferme le launcher et le jeu.
close-prompt-end-session = Terminer la session
close-prompt-close = Fermer
tray-menu-open = Ouvrir Orvix Launcher
tray-menu-close = Quitter

## Panneau et état du jeu

game-login-required-title = Connexion
game-login-required = Connectez-vous à votre compte pour jouer.
game-already-running-title = Jeu déjà ouvert
game-already-running = Le jeu est déjà ouvert sur cet ordinateur. Un seul client de jeu peut tourner à la fois.
login-blocked-game-running-title = Jeu ouvert
login-blocked-game-running = Fermez le jeu avant de vous connecter avec un autre compte. Un seul compte peut jouer par ordinateur.
game-handoff-failed = Impossible de transmettre la session au jeu.
game-launch-failed = Impossible d'ouvrir le jeu : { $error }
game-action-checking = Vérification…
game-action-retry = Réessayer
game-action-coming-soon = Bientôt disponible
game-action-download = Télécharger
game-action-downloading = Téléchargement…
game-action-install = Installer
game-action-installing = Installation…
game-action-opening = Ouverture…
game-action-play = Jouer
game-action-maintenance = En maintenance..
game-action-maintenance-tooltip = Nous revenons dans quelques minutes
game-action-update = Mettre à jour
game-action-updating = Mise à jour…
game-action-update-launcher = Mettre à jour le launcher
game-action-running = En cours
game-status-checking = Recherche de mises à jour…
game-status-unavailable = Pas encore disponible au téléchargement.
game-status-version-size = Version { $version } · { $size }
game-status-version = Version { $version }
game-status-downloading = Téléchargement… { $percent } %
game-status-ready-to-install = Téléchargement terminé — prêt à installer.
game-status-installing = Installation…
game-status-dev-build = Développement — version locale
game-status-installed = Version { $version } installée
game-status-update-available = Nouvelle version { $remote } disponible (installée : { $installed })
launcher-update-available = Nouvelle version du launcher ({ $version }) — mettez à jour pour jouer
launcher-update-restarting = Redémarrage du launcher…
game-status-running = Le jeu est ouvert.

## Téléchargement, installation, mise à jour automatique et manifeste

install-error-downloads-dir = Impossible de créer le dossier des téléchargements : { $error }
install-error-download = Échec du téléchargement : { $error }
install-error-write-download = Impossible d'enregistrer le téléchargement : { $error }
install-error-connection-lost = Connexion perdue pendant le téléchargement : { $error }
install-error-disk-full = Échec de l'enregistrement du téléchargement (disque plein ?) : { $error }
install-error-incomplete = Téléchargement incomplet ({ $received } sur { $total } octets). Veuillez réessayer.
install-error-corrupted = Fichier corrompu (le SHA-256 ne correspond pas). Veuillez réessayer.
install-error-signature = Signature du paquet invalide. Le téléchargement a peut-être été altéré — veuillez réessayer.
launcher-update-error-package = Le paquet du launcher est incomplet. Réessayez plus tard.
launcher-update-error-start = Impossible de lancer la mise à jour du launcher. Vérifiez que votre antivirus ne la bloque pas et réessayez.
launcher-update-error-swap = Impossible de remplacer les fichiers du launcher (code { $code }). Fermez tout programme qui pourrait utiliser le dossier du launcher et réessayez ; si l'erreur persiste, réinstallez-le avec l'installeur.
launcher-update-error-translocated = Orvix Launcher tourne depuis un emplacement temporaire et ne peut pas se mettre à jour. Déplacez-le dans un dossier permanent, rouvrez-le et réessayez.
launcher-update-error-readonly = Cet utilisateur ne peut pas écrire dans le dossier où Orvix Launcher est installé. Téléchargez la dernière version sur le site, ou connectez-vous avec un compte administrateur pour le mettre à jour.
install-error-release-mismatch = Le paquet téléchargé ne correspond pas à la version publiée. Réessayez plus tard.
install-error-insecure-url = Adresse de téléchargement refusée (HTTPS uniquement) : { $url }
game-running-close-to-update = Fermez le jeu avant de l'installer ou de le mettre à jour.
install-error-decrypt = Impossible de déchiffrer le paquet. Réessayez ou réinstallez.
install-error-finish-download = Impossible de terminer le téléchargement : { $error }
install-error-game-dir = Impossible de créer le dossier du jeu : { $error }
install-error-package-missing = Paquet introuvable : { $error }
install-error-package-invalid = Paquet invalide : { $error }
install-error-unsafe-path = Paquet refusé : chemin non sûr ({ $path })
install-error-create = Échec de la création de { $path } : { $error }
install-error-file-in-use = Impossible d'écrire { $path } — fermez le jeu et réessayez ({ $error })
install-error-extract = Échec de l'extraction de { $path } : { $error }
install-error-missing-exe = Il manque l'exécutable { $exe } dans le paquet
install-error-register = Échec de l'enregistrement de l'installation : { $error }
manifest-error-fetch = Impossible de rechercher les mises à jour : { $error }
manifest-error-invalid = Manifeste invalide : { $error }
manifest-error-schema = Manifeste en version { $schema } — mettez à jour le launcher.

## Mot de passe et code par e-mail

login-password-label = Mot de passe
login-password-placeholder = Votre mot de passe
login-password-empty = Saisissez votre mot de passe
login-forgot-password = Mot de passe oublié
password-rules = De 8 à 64 caractères. Évitez les mots de passe faciles, les suites (123456, abcdef) et votre e-mail.
password-new-label = Nouveau mot de passe
password-new-placeholder = Créez un mot de passe
password-confirm-label = Confirmer le mot de passe
password-confirm-placeholder = Saisissez à nouveau le mot de passe
password-create-title = Créez votre mot de passe
password-create-submit = Créer le mot de passe et se connecter
password-reset-title = Changer de mot de passe
password-reset-submit = Enregistrer le nouveau mot de passe
password-reset-code-sent = Nous avons envoyé un code pour changer votre mot de passe à : { $email }
password-reset-done = Votre mot de passe a été changé. Connectez-vous avec le nouveau mot de passe.
password-too-short = Le mot de passe doit contenir au moins 8 caractères.
password-too-long = Le mot de passe peut contenir au maximum 64 caractères.
password-common = Ce mot de passe est trop courant. Choisissez-en un plus difficile à deviner.
password-repeated = Le mot de passe ne peut pas être un seul caractère répété.
password-sequence = Le mot de passe ne peut pas contenir de suites comme 123456, abcdef ou azerty.
password-contains-email = Le mot de passe ne peut pas contenir votre e-mail.
password-mismatch = Les mots de passe ne correspondent pas.
auth-error-invalid-password = E-mail ou mot de passe incorrect.
auth-error-weak-password = Ce mot de passe n'est pas accepté. Choisissez-en un plus robuste.
auth-error-password-required = Le délai pour saisir le code est dépassé. Reconnectez-vous avec votre e-mail et votre mot de passe.
auth-error-registration-expired = Le délai pour créer le mot de passe est dépassé. Inscrivez-vous à nouveau.
auth-error-machine-in-use = Un autre compte joue déjà à Vantorel sur cet ordinateur. Fermez-le pour jouer avec ce compte.
auth-error-hardware-under-review = Cet ordinateur est en cours d'examen. Merci de patienter jusqu'à la fin de la procédure avant de vous connecter.
code-resend = Renvoyer le code
code-resend-wait = Renvoyer le code dans { $seconds } s
code-resent-to = Nous avons envoyé un nouveau code à : { $email }

## Alerte de menace possible à l'installation

install-threat-title = Alerte de menace possible
install-threat-body =
    La protection de votre système d'exploitation peut signaler le jeu comme une menace lors de son installation ou de sa première ouverture.

    Cela vient du fait que le programme n'a pas encore de signature numérique reconnue, et non d'un problème avec le jeu.

    Tous les fichiers sont téléchargés depuis nos serveurs et vérifiés avec leur signature publiée avant l'installation.

    Si le jeu est bloqué ou si des fichiers sont supprimés, autorisez-le ainsi :

    1) Ouvrez les paramètres de sécurité et allez dans la protection contre les virus et menaces.
    2) Ajoutez le dossier C:\Brennacor aux exclusions.
    3) Revenez dans Orvix Launcher et installez à nouveau le jeu.

## Désinstallation du jeu

game-uninstall-title = Désinstaller { $game }
game-uninstall-confirm =
    Supprimer { $game } de cet ordinateur ?

    Le dossier { $folder } sera supprimé. Votre compte et les paramètres du jeu sont conservés, et vous pourrez le réinstaller depuis Orvix Launcher.
game-uninstall-running = { $game } est ouvert. Fermez le jeu et réessayez.
game-uninstall-done = { $game } a été supprimé. Pour rejouer, ouvrez Orvix Launcher et cliquez sur "Télécharger".
game-uninstall-failed =
    Impossible de supprimer tous les fichiers : { $error }

    Fermez tout programme qui utilise le dossier du jeu et réessayez.
