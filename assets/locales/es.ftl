# Orvix Launcher — español
# Mismas claves y variables que el catálogo en inglés, en el mismo orden.

## General

common-ok = Aceptar
common-cancel = Cancelar
dialog-error = Error
dialog-attention = Atención
dialog-login = Iniciar sesión
dialog-unknown-error = Error desconocido

## Selector de idioma

language-picker-title = Idioma

## Inicio de sesión

auth-login-title = Iniciar sesión
auth-register-title = Crear cuenta
auth-login-toggle = ¿No tienes cuenta? Regístrate
auth-register-toggle = ¿Ya tienes cuenta? Inicia sesión
login-email-label = Correo electrónico
login-email-placeholder = tu@ejemplo.es
login-keep-session = Mantener la sesión iniciada
login-keep-session-warning = Este dispositivo mantendrá una sesión conectada a la cuenta sin necesidad de iniciar sesión.
login-enter-as = Entrar como
login-use-other-account = Usar otra cuenta
login-email-empty = Introduce tu correo electrónico
login-email-invalid = Correo electrónico no válido
login-email-bad-domain = Dominio no válido
login-email-bad-domain-title = Proveedor de correo no admitido
login-email-bad-domain-help =
    Los correos de "@{ $domain }" no se pueden usar para iniciar sesión ni para crear una cuenta.

    Para proteger las cuentas del spam y de los correos desechables, solo admitimos estos proveedores:

    { $domains }

    Usa un correo de uno de ellos y vuelve a intentarlo.
login-code-sent = Código enviado
login-code-sent-to = Hemos enviado un código de acceso a tu correo: { $email }
login-email-not-registered-title = Correo no registrado
login-email-not-registered = El correo { $email } no está registrado. Haz clic en "¿No tienes cuenta? Regístrate" para crear una cuenta.
login-response-email-not-registered = Correo no registrado: { $email }
login-response-banned = Tu cuenta ha sido bloqueada.
login-response-session-refreshed = La sesión anterior se cerró. Hemos enviado un código nuevo a: { $email }
login-response-under-review = Tu cuenta está en revisión. Espera a que termine el proceso.

## Código de confirmación

code-form-title = Introduce el código
code-form-label = Código
code-form-submit = Iniciar sesión
code-incomplete = Rellena todas las casillas del código.
code-invalid-title = Código no válido

## Registro

register-dialog-title = Registro
register-code-sent = Hemos enviado un código de registro a tu correo.
register-code-sent-to = Hemos enviado un código de registro a tu correo: { $email }
code-check-spam = ¿No te ha llegado el correo? Revisa también la carpeta de spam (correo no deseado).
register-email-registered-title = Correo ya registrado
register-email-registered = El correo { $email } ya está registrado. Haz clic en "¿Ya tienes cuenta? Inicia sesión" para acceder.

## Condiciones de uso

terms-title = Condiciones de uso y política de privacidad
terms-accept = He leído y acepto las Condiciones de uso y la Política de privacidad.
terms-register = Registrarse
terms-loading = Cargando las Condiciones de uso y la Política de privacidad…
terms-error = No se han podido cargar las Condiciones de uso y la Política de privacidad. Comprueba tu conexión, cierra esta ventana y vuelve a intentarlo.
terms-consent = Al marcar la casilla de abajo y pulsar "Registrarse", confirmas que has leído, entendido y aceptado todas las condiciones anteriores. Si eres menor de edad en tu país, tu madre, padre o tutor legal también debe aceptarlas en tu nombre.

## Cuenta y sesión

account-connected-as = Sesión iniciada como
account-sign-out = Cerrar sesión
session-expired-title = Sesión caducada
session-expired = Tu sesión ha caducado. Vuelve a iniciar sesión.
session-ended-title = Sesión cerrada
session-connected-elsewhere = Se ha iniciado sesión con tu cuenta en otro dispositivo, así que esta sesión se ha cerrado.

## Avisos bloqueantes (revisión, mantenimiento, sanción)

review-title = Cuenta en revisión
review-message = Tu cuenta está en revisión. Espera a que termine el proceso; te avisaremos por correo electrónico.
maintenance-title = Servidor en mantenimiento
maintenance-default-message = Volveremos en unas horas.
penalty-title = Cuenta suspendida
penalty-date = Fecha
penalty-expires = Caduca el
penalty-type = Tipo
penalty-reason = Motivo
penalty-reason-missing = Motivo no indicado
penalty-evidence = Pruebas
penalty-permanent = Permanente
penalty-date-format = { $day }/{ $month }/{ $year } ({ $hour }:{ $minute })
penalty-ack-disciplined = Lo siento, ahora soy una persona disciplinada
penalty-ack-apology = Entiendo mi error y pido disculpas a la comunidad
penalty-ack-new-person = Lo siento, ahora soy una persona nueva
penalty-cat-hack = Uso de trampas
penalty-cat-offense = Ofensa
penalty-cat-prejudice = Prejuicio
penalty-cat-racism = Racismo
penalty-cat-xenophobia = Xenofobia
penalty-cat-sexism = Sexismo
penalty-cat-fatphobia = Gordofobia
penalty-cat-religious = Intolerancia religiosa
penalty-cat-spam = Spam
penalty-cat-bad-name = Nombre inapropiado
penalty-cat-forbidden-sale = Venta prohibida
penalty-cat-impersonation = Suplantación de identidad
penalty-cat-unspecified = Sin especificar

## Errores de autenticación

auth-error-invalid-email = Correo electrónico no válido
auth-error-unauthorized-domain = Dominio de correo no permitido
auth-error-email-registered = Correo ya registrado
auth-error-invalid-code = Código no válido o caducado
auth-error-email-not-found = Correo no encontrado
auth-error-account-banned = Cuenta bloqueada
auth-error-rate-limited = Demasiados intentos. Espera un poco antes de volver a intentarlo
auth-error-email-send-failed = No se ha podido enviar el correo. Vuelve a intentarlo
auth-error-internal = Error interno del servidor
auth-error-connected-elsewhere = Se ha accedido a tu cuenta desde otro dispositivo
auth-error-under-review = Cuenta en revisión
auth-error-comm-banned = Comunicación restringida temporalmente
auth-error-maintenance = Servidor en mantenimiento.
auth-error-account-locked = Demasiados códigos incorrectos. Vuelve a intentarlo dentro de { $minutes } min.
auth-error-retry-after = Demasiados intentos. Espera { $seconds } s y vuelve a intentarlo.
auth-error-service-unavailable = El servicio no está disponible en este momento. Vuelve a intentarlo dentro de unos minutos.
auth-error-code-expired = El código ha caducado. Te hemos enviado uno nuevo a tu correo.
auth-error-generic = No se ha podido iniciar sesión. Vuelve a intentarlo.

## Red

network-error-title = Error de conexión
network-not-connected = Sin conexión
network-server-full = El servidor está lleno. Vuelve a intentarlo dentro de unos minutos.
network-connection-failed = Error de conexión: { $error }
network-response-timeout = Se agotó el tiempo de espera de la respuesta del servidor
network-logout-timeout = Se agotó el tiempo de espera para cerrar la sesión
network-server-not-configured = El servidor de Vantorel no está configurado.
network-invalid-address = Dirección del servidor no válida: { $host }
network-connect-timeout = Se agotó el tiempo de conexión con el servidor
network-retrying = Sin conexión con el servidor. Reintentando en { $seconds } s.
network-message-too-large = Mensaje demasiado grande
network-server-closed = El servidor ha cerrado la conexión.
network-invalid-response = Respuesta no válida del servidor
network-launcher-outdated = El launcher no está actualizado. Actualízalo para jugar a Vantorel.
network-unexpected-response = Error: respuesta inesperada del servidor
network-kicked-rate-limited = Demasiados intentos. Espera un poco antes de volver a intentarlo.
network-kicked-banned = El servidor ha bloqueado el acceso.
network-kicked-shutdown = El servidor se está reiniciando. Vuelve a intentarlo en breve.
network-kicked-timeout = Se agotó el tiempo de la conexión con el servidor.

## Cierre y menú de la bandeja

close-prompt-title = Cerrar Orvix Launcher
close-prompt-close-label = Cerrar:
close-prompt-close-help = cierra solo el launcher. El juego abierto sigue funcionando.
close-prompt-end-session-label = Cerrar sesión:
close-prompt-end-session-help = cierra la sesión de la cuenta, borra la sesión guardada en este equipo y cierra el launcher y el juego.
close-prompt-end-session = Cerrar sesión
close-prompt-close = Cerrar
tray-menu-open = Abrir Orvix Launcher
tray-menu-close = Salir

## Panel y estado del juego

game-login-required-title = Iniciar sesión
game-login-required = Inicia sesión con tu cuenta para jugar.
game-already-running-title = El juego ya está abierto
game-already-running = El juego ya está abierto en este equipo. Solo puede haber un cliente del juego abierto a la vez.
login-blocked-game-running-title = Juego abierto
login-blocked-game-running = Cierra el juego antes de iniciar sesión con otra cuenta. Solo puede jugar una cuenta por equipo.
game-handoff-failed = No se ha podido pasar la sesión al juego.
game-launch-failed = No se ha podido abrir el juego: { $error }
game-action-checking = Comprobando…
game-action-retry = Reintentar
game-action-coming-soon = Próximamente
game-action-download = Descargar
game-action-downloading = Descargando…
game-action-install = Instalar
game-action-installing = Instalando…
game-action-opening = Abriendo…
game-action-play = Jugar
game-action-maintenance = En mantenimiento..
game-action-maintenance-tooltip = Volveremos en unos minutos
game-action-update = Actualizar
game-action-updating = Actualizando…
game-action-update-launcher = Actualizar launcher
game-action-running = En ejecución
game-status-checking = Buscando actualizaciones…
game-status-unavailable = Todavía no está disponible para descargar.
game-status-version-size = Versión { $version } · { $size }
game-status-version = Versión { $version }
game-status-downloading = Descargando… { $percent }%
game-status-ready-to-install = Descarga completada — listo para instalar.
game-status-installing = Instalando…
game-status-dev-build = Desarrollo — compilación local
game-status-installed = Versión { $version } instalada
game-status-update-available = Nueva versión { $remote } disponible (instalada: { $installed })
launcher-update-available = Nueva versión del launcher ({ $version }) — actualiza para jugar
launcher-update-restarting = Reiniciando el launcher…
game-status-running = El juego está abierto.

## Descarga, instalación, actualización automática y manifiesto

install-error-downloads-dir = No se ha podido crear la carpeta de descargas: { $error }
install-error-download = Error en la descarga: { $error }
install-error-write-download = No se ha podido guardar la descarga: { $error }
install-error-connection-lost = Se perdió la conexión durante la descarga: { $error }
install-error-disk-full = No se ha podido guardar la descarga (¿disco lleno?): { $error }
install-error-incomplete = Descarga incompleta ({ $received } de { $total } bytes). Vuelve a intentarlo.
install-error-corrupted = Archivo dañado (el SHA-256 no coincide). Vuelve a intentarlo.
install-error-signature = La firma del paquete no es válida. Es posible que la descarga se haya manipulado — vuelve a intentarlo.
launcher-update-error-package = El paquete del launcher está incompleto. Vuelve a intentarlo más tarde.
launcher-update-error-start = No se ha podido iniciar la actualización del launcher. Comprueba si tu antivirus la está bloqueando y vuelve a intentarlo.
launcher-update-error-swap = No se han podido reemplazar los archivos del launcher (código { $code }). Cierra cualquier programa que pueda estar usando la carpeta del launcher y vuelve a intentarlo; si sigue fallando, reinstálalo con el instalador.
launcher-update-error-translocated = Orvix Launcher se está ejecutando desde una ubicación temporal y no puede actualizarse. Muévelo a una carpeta permanente, vuelve a abrirlo e inténtalo de nuevo.
launcher-update-error-readonly = Este usuario no puede escribir en la carpeta donde está instalado Orvix Launcher. Descarga la última versión desde el sitio web o inicia sesión con una cuenta de administrador para actualizarlo.
install-error-release-mismatch = El paquete descargado no coincide con la versión publicada. Vuelve a intentarlo más tarde.
install-error-insecure-url = Dirección de descarga no permitida (solo HTTPS): { $url }
game-running-close-to-update = Cierra el juego antes de instalar o actualizar.
install-error-decrypt = No se ha podido descifrar el paquete. Vuelve a intentarlo o reinstala.
install-error-finish-download = No se ha podido terminar la descarga: { $error }
install-error-game-dir = No se ha podido crear la carpeta del juego: { $error }
install-error-package-missing = Paquete no encontrado: { $error }
install-error-package-invalid = Paquete no válido: { $error }
install-error-unsafe-path = Paquete rechazado: ruta no segura ({ $path })
install-error-create = No se ha podido crear { $path }: { $error }
install-error-file-in-use = No se ha podido escribir { $path } — cierra el juego y vuelve a intentarlo ({ $error })
install-error-extract = No se ha podido extraer { $path }: { $error }
install-error-missing-exe = Al paquete le falta el ejecutable { $exe }
install-error-register = No se ha podido registrar la instalación: { $error }
manifest-error-fetch = No se han podido buscar actualizaciones: { $error }
manifest-error-invalid = Manifiesto no válido: { $error }
manifest-error-schema = Manifiesto de la versión { $schema } — actualiza el launcher.

## Contraseña y código por correo

login-password-label = Contraseña
login-password-placeholder = Tu contraseña
login-password-empty = Introduce tu contraseña
login-forgot-password = He olvidado mi contraseña
password-rules = De 8 a 64 caracteres. Evita contraseñas fáciles, secuencias (123456, abcdef) y tu correo.
password-new-label = Nueva contraseña
password-new-placeholder = Crea una contraseña
password-confirm-label = Confirmar contraseña
password-confirm-placeholder = Vuelve a escribir la contraseña
password-create-title = Crea tu contraseña
password-create-submit = Crear contraseña e iniciar sesión
password-reset-title = Cambiar contraseña
password-reset-submit = Guardar nueva contraseña
password-reset-code-sent = Hemos enviado un código para cambiar tu contraseña a: { $email }
password-reset-done = Tu contraseña se ha cambiado. Inicia sesión con la nueva contraseña.
password-too-short = La contraseña debe tener al menos 8 caracteres.
password-too-long = La contraseña puede tener como máximo 64 caracteres.
password-common = Esa contraseña es demasiado común. Elige una más difícil de adivinar.
password-repeated = La contraseña no puede ser un solo carácter repetido.
password-sequence = La contraseña no puede contener secuencias como 123456, abcdef o qwerty.
password-contains-email = La contraseña no puede contener tu correo.
password-mismatch = Las contraseñas no coinciden.
auth-error-invalid-password = Correo o contraseña incorrectos.
auth-error-weak-password = Esa contraseña no se acepta. Elige una más segura.
auth-error-password-required = Se acabó el tiempo para introducir el código. Vuelve a iniciar sesión con tu correo y contraseña.
auth-error-registration-expired = Se acabó el tiempo para crear la contraseña. Vuelve a registrarte.
auth-error-machine-in-use = Otra cuenta ya está jugando a Vantorel en este equipo. Ciérrala para jugar con esta cuenta.
auth-error-hardware-under-review = Este equipo está en revisión. Espera a que termine el proceso antes de iniciar sesión.
code-resend = Reenviar código
code-resend-wait = Reenviar código en { $seconds } s
code-resent-to = Hemos enviado un código nuevo a: { $email }

## Aviso de posible amenaza en la instalación

install-threat-title = Aviso de posible amenaza
install-threat-body =
    La protección de tu sistema operativo puede marcar el juego como una amenaza al instalarlo o abrirlo por primera vez.

    Esto ocurre porque el programa todavía no tiene una firma digital reconocida, no porque tenga ningún problema.

    Todos los archivos se descargan de nuestros servidores y se comprueban con su firma publicada antes de instalarlos.

    Si el juego se bloquea o se eliminan sus archivos, permítelo así:

    1) Abre la configuración de seguridad y ve a la protección contra virus y amenazas.
    2) Añade la carpeta C:\Brennacor a las exclusiones.
    3) Vuelve a Orvix Launcher e instala el juego de nuevo.

## Desinstalación del juego

game-uninstall-title = Desinstalar { $game }
game-uninstall-confirm =
    ¿Quitar { $game } de este equipo?

    Se borrará la carpeta { $folder }. Tu cuenta y los ajustes del juego se conservan, y puedes volver a instalarlo desde Orvix Launcher.
game-uninstall-running = { $game } está abierto. Cierra el juego y vuelve a intentarlo.
game-uninstall-done = { $game } se ha eliminado. Para volver a jugar, abre Orvix Launcher y haz clic en "Descargar".
game-uninstall-failed =
    No se han podido eliminar todos los archivos: { $error }

    Cierra cualquier programa que esté usando la carpeta del juego y vuelve a intentarlo.
