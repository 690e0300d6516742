# Orvix Launcher — português do Brasil
# Mesmas chaves e variáveis do catálogo em inglês, na mesma ordem.

## Geral

common-ok = OK
common-cancel = Cancelar
dialog-error = Erro
dialog-attention = Atenção
dialog-login = Entrar
dialog-unknown-error = Erro desconhecido

## Seletor de idioma

language-picker-title = Idioma

## Entrada

auth-login-title = Entrar
auth-register-title = Criar conta
auth-login-toggle = Não tem uma conta? Cadastre-se
auth-register-toggle = Já tem uma conta? Entre
login-email-label = E-mail
login-email-placeholder = voce@exemplo.com.br
login-keep-session = Manter conectado
login-keep-session-warning = Este dispositivo vai manter uma sessão conectada à conta, sem precisar entrar de novo.
login-enter-as = Entrar como
login-use-other-account = Usar outra conta
login-email-empty = Digite seu e-mail
login-email-invalid = E-mail inválido
login-email-bad-domain = Domínio inválido
login-email-bad-domain-title = Provedor de e-mail não aceito
login-email-bad-domain-help =
    E-mails de "@{ $domain }" não podem ser usados para entrar ou criar uma conta.

    Para proteger as contas contra spam e e-mails descartáveis, só aceitamos estes provedores:

    { $domains }

    Use um e-mail de um deles e tente de novo.
login-code-sent = Código enviado
login-code-sent-to = Enviamos um código de acesso para o seu e-mail: { $email }
login-email-not-registered-title = E-mail não cadastrado
login-email-not-registered = O e-mail { $email } não está cadastrado. Clique em "Não tem uma conta? Cadastre-se" para criar uma conta.
login-response-email-not-registered = E-mail não cadastrado: { $email }
login-response-banned = Sua conta foi banida.
login-response-session-refreshed = A sessão anterior foi encerrada. Enviamos um novo código para: { $email }
login-response-under-review = Sua conta está em análise. Aguarde a conclusão do processo.

## Código de confirmação

code-form-title = Digite o código
code-form-label = Código
code-form-submit = Entrar
code-incomplete = Preencha todos os campos do código.
code-invalid-title = Código inválido

## Cadastro

register-dialog-title = Cadastro
register-code-sent = Enviamos um código de cadastro para o seu e-mail.
register-code-sent-to = Enviamos um código de cadastro para o seu e-mail: { $email }
code-check-spam = Não recebeu o e-mail? Confira também a pasta de spam (lixo eletrônico).
register-email-registered-title = E-mail já cadastrado
register-email-registered = O e-mail { $email } já está cadastrado. Clique em "Já tem uma conta? Entre" para acessá-la.

## Termos de uso

terms-title = Termos de Uso e Política de Privacidade
terms-accept = Li e concordo com os Termos de Uso e a Política de Privacidade.
terms-register = Cadastrar
terms-loading = Carregando os Termos de Uso e a Política de Privacidade…
terms-error = Não foi possível carregar os Termos de Uso e a Política de Privacidade. Verifique sua conexão, feche esta janela e tente de novo.
terms-consent = Ao marcar a caixa abaixo e clicar em "Cadastrar", você confirma que leu, entendeu e aceitou todos os termos acima. Se você for menor de idade, seu responsável legal também precisa concordar com eles por você.

## Conta e sessão

account-connected-as = Conectado como
account-sign-out = Sair
session-expired-title = Sessão expirada
session-expired = Sua sessão expirou. Entre novamente.
session-ended-title = Sessão encerrada
session-connected-elsewhere = Sua conta foi acessada em outro dispositivo, por isso esta sessão foi encerrada.

## Avisos bloqueantes (análise, manutenção, penalidade)

review-title = Conta em análise
review-message = Sua conta está em análise. Aguarde a conclusão do processo; avisaremos você por e-mail.
maintenance-title = Servidor em manutenção
maintenance-default-message = Voltamos em algumas horas.
penalty-title = Conta suspensa
penalty-date = Data
penalty-expires = Expira em
penalty-type = Tipo
penalty-reason = Motivo
penalty-reason-missing = Motivo não informado
penalty-evidence = Evidência
penalty-permanent = Permanente
penalty-date-format = { $day }/{ $month }/{ $year } ({ $hour }h{ $minute }m)
penalty-ack-disciplined = Me desculpem, agora sou uma pessoa disciplinada
penalty-ack-apology = Entendo meu erro e peço desculpas à comunidade
penalty-ack-new-person = Me desculpem, agora sou uma nova pessoa
penalty-cat-hack = Uso de hack
penalty-cat-offense = Ofensa
penalty-cat-prejudice = Preconceito
penalty-cat-racism = Racismo
penalty-cat-xenophobia = Xenofobia
penalty-cat-sexism = Sexismo
penalty-cat-fatphobia = Gordofobia
penalty-cat-religious = Intolerância religiosa
penalty-cat-spam = Spam
penalty-cat-bad-name = Nome inadequado
penalty-cat-forbidden-sale = Venda proibida
penalty-cat-impersonation = Falsidade ideológica
penalty-cat-unspecified = Não especificado

## Erros de autenticação

auth-error-invalid-email = E-mail inválido
auth-error-unauthorized-domain = Domínio de e-mail não permitido
auth-error-email-registered = E-mail já cadastrado
auth-error-invalid-code = Código inválido ou expirado
auth-error-email-not-found = E-mail não encontrado
auth-error-account-banned = Conta banida
auth-error-rate-limited = Muitas tentativas. Aguarde um pouco antes de tentar de novo
auth-error-email-send-failed = Não foi possível enviar o e-mail. Tente de novo
auth-error-internal = Erro interno do servidor
auth-error-connected-elsewhere = Sua conta foi acessada em outro dispositivo
auth-error-under-review = Conta em análise
auth-error-comm-banned = Comunicação restrita temporariamente
auth-error-maintenance = Servidor em manutenção.
auth-error-account-locked = Muitos códigos errados. Tente de novo em { $minutes } min.
auth-error-retry-after = Muitas tentativas. Aguarde { $seconds } s e tente de novo.
auth-error-service-unavailable = O serviço está temporariamente indisponível. Tente de novo em alguns minutos.
auth-error-code-expired = O código expirou. Enviamos um novo código para o seu e-mail.
auth-error-generic = Não foi possível entrar. Tente de novo.

## Rede

network-error-title = Erro de conexão
network-not-connected = Sem conexão
network-server-full = O servidor está cheio. Tente de novo em alguns minutos.
network-connection-failed = Falha na conexão: { $error }
network-response-timeout = O servidor demorou demais para responder
network-logout-timeout = A saída da conta demorou demais
network-server-not-configured = O servidor do Vantorel não está configurado.
network-invalid-address = Endereço do servidor inválido: { $host }
network-connect-timeout = A conexão com o servidor demorou demais
network-retrying = Sem conexão com o servidor. Tentando de novo em { $seconds } s.
network-message-too-large = Mensagem grande demais
network-server-closed = O servidor encerrou a conexão.
network-invalid-response = Resposta inválida do servidor
network-launcher-outdated = O launcher está desatualizado. Atualize-o para jogar Vantorel.
network-unexpected-response = Erro: resposta inesperada do servidor
network-kicked-rate-limited = Muitas tentativas. Aguarde um pouco antes de tentar de novo.
network-kicked-banned = Acesso bloqueado pelo servidor.
network-kicked-shutdown = O servidor está reiniciando. Tente de novo daqui a pouco.
network-kicked-timeout = A conexão com o servidor expirou.

## Fechar e menu da bandeja

close-prompt-title = Fechar o Orvix Launcher
close-prompt-close-label = Fechar:
close-prompt-close-help = fecha só o launcher. O jogo aberto continua rodando.
close-prompt-end-session-label = Encerrar sessão:
close-prompt-end-session-help = sai da conta, apaga a sessão salva neste computador e fecha o launcher e o jogo.
close-prompt-end-session = Encerrar sessão
close-prompt-close = Fechar
tray-menu-open = Abrir o Orvix Launcher
tray-menu-close = Sair

## Painel e status do jogo

game-login-required-title = Entrar
game-login-required = Entre com sua conta para jogar.
game-already-running-title = Jogo já aberto
game-already-running = O jogo já está aberto neste computador. Só um cliente do jogo pode rodar por vez.
login-blocked-game-running-title = Jogo aberto
login-blocked-game-running = Feche o jogo antes de entrar com outra conta. Só uma conta pode jogar por computador.
game-handoff-failed = Não foi possível passar a sessão para o jogo.
game-launch-failed = Não foi possível abrir o jogo: { $error }
game-action-checking = Verificando…
game-action-retry = Tentar de novo
game-action-coming-soon = Em breve
game-action-download = Baixar
game-action-downloading = Baixando…
game-action-install = Instalar
game-action-installing = Instalando…
game-action-opening = Abrindo…
game-action-play = Jogar
game-action-maintenance = Em manutenção..
game-action-maintenance-tooltip = Voltamos em alguns minutos
game-action-update = Atualizar
game-action-updating = Atualizando…
game-action-update-launcher = Atualizar launcher
game-action-running = Em execução
game-status-checking = Procurando atualizações…
game-status-unavailable = Ainda não disponível para download.
game-status-version-size = Versão { $version } · { $size }
game-status-version = Versão { $version }
game-status-downloading = Baixando… { $percent }%
game-status-ready-to-install = Download concluído — pronto para instalar.
game-status-installing = Instalando…
game-status-dev-build = Desenvolvimento — build local
game-status-installed = Versão { $version } instalada
game-status-update-available = Nova versão { $remote } disponível (instalada: { $installed })
launcher-update-available = Nova versão do launcher ({ $version }) — atualize para jogar
launcher-update-restarting = Reiniciando o launcher…
game-status-running = O jogo está aberto.

## Download, instalação, autoatualização e manifesto

install-error-downloads-dir = Não foi possível criar a pasta de downloads: { $error }
install-error-download = Falha no download: { $error }
install-error-write-download = Não foi possível salvar o download: { $error }
install-error-connection-lost = A conexão caiu durante o download: { $error }
install-error-disk-full = Falha ao salvar o download (disco cheio?): { $error }
install-error-incomplete = Download incompleto ({ $received } de { $total } bytes). Tente de novo.
install-error-corrupted = Arquivo corrompido (o SHA-256 não confere). Tente de novo.
install-error-signature = Assinatura do pacote inválida. O download pode ter sido adulterado — tente de novo.
launcher-update-error-package = O pacote do launcher está incompleto. Tente de novo mais tarde.
launcher-update-error-start = Não foi possível iniciar a atualização do launcher. Verifique se o antivírus está bloqueando e tente de novo.
launcher-update-error-swap = Não foi possível substituir os arquivos do launcher (código { $code }). Feche qualquer programa que possa estar usando a pasta do launcher e tente de novo; se continuar falhando, reinstale com o instalador.
launcher-update-error-translocated = O Orvix Launcher está rodando de um local temporário e não consegue se atualizar. Mova-o para uma pasta permanente, abra-o de novo e tente outra vez.
launcher-update-error-readonly = Este usuário não tem permissão para gravar na pasta onde o Orvix Launcher está instalado. Baixe a versão mais recente no site ou entre com uma conta de administrador para atualizar.
install-error-release-mismatch = O pacote baixado não corresponde à versão publicada. Tente de novo mais tarde.
install-error-insecure-url = Endereço de download não permitido (só HTTPS): { $url }
game-running-close-to-update = Feche o jogo antes de instalar ou atualizar.
install-error-decrypt = Não foi possível descriptografar o pacote. Tente de novo ou reinstale.
install-error-finish-download = Não foi possível concluir o download: { $error }
install-error-game-dir = Não foi possível criar a pasta do jogo: { $error }
install-error-package-missing = Pacote não encontrado: { $error }
install-error-package-invalid = Pacote inválido: { $error }
install-error-unsafe-path = Pacote recusado: caminho inseguro ({ $path })
install-error-create = Falha ao criar { $path }: { $error }
install-error-file-in-use = Não foi possível gravar { $path } — feche o jogo e tente de novo ({ $error })
install-error-extract = Falha ao extrair { $path }: { $error }
install-error-missing-exe = Falta no pacote o executável { $exe }
install-error-register = Falha ao registrar a instalação: { $error }
manifest-error-fetch = Não foi possível procurar atualizações: { $error }
manifest-error-invalid = Manifesto inválido: { $error }
manifest-error-schema = Manifesto na versão { $schema } — atualize o launcher.

## Senha e código por e-mail

login-password-label = Senha
login-password-placeholder = Sua senha
login-password-empty = Digite sua senha
login-forgot-password = Esqueci minha senha
password-rules = De 8 a 64 caracteres. Evite senhas fáceis, sequências (123456, abcdef) e o seu e-mail.
password-new-label = Nova senha
password-new-placeholder = Crie uma senha
password-confirm-label = Confirmar senha
password-confirm-placeholder = Digite a senha de novo
password-create-title = Crie sua senha
password-create-submit = Criar senha e entrar
password-reset-title = Alterar senha
password-reset-submit = Salvar nova senha
password-reset-code-sent = Enviamos um código para alterar sua senha para: { $email }
password-reset-done = Sua senha foi alterada. Entre com a nova senha.
password-too-short = A senha precisa ter pelo menos 8 caracteres.
password-too-long = A senha pode ter no máximo 64 caracteres.
password-common = Essa senha é comum demais. Escolha uma mais difícil de adivinhar.
password-repeated = A senha não pode ser um único caractere repetido.
password-sequence = A senha não pode ter sequências como 123456, abcdef ou qwerty.
password-contains-email = A senha não pode conter o seu e-mail.
password-mismatch = As senhas não coincidem.
auth-error-invalid-password = E-mail ou senha incorretos.
auth-error-weak-password = Essa senha não é aceita. Escolha uma mais forte.
auth-error-password-required = O tempo para digitar o código acabou. Entre de novo com seu e-mail e senha.
auth-error-registration-expired = O tempo para criar a senha acabou. Faça o cadastro de novo.
auth-error-machine-in-use = Outra conta já está jogando Vantorel neste computador. Feche-a para jogar com esta conta.
auth-error-hardware-under-review = Este computador está em análise. Aguarde a conclusão do processo antes de entrar.
code-resend = Reenviar código
code-resend-wait = Reenviar código em { $seconds } s
code-resent-to = Enviamos um novo código para: { $email }

## Aviso de possível ameaça na instalação

install-threat-title = Aviso de possível ameaça
install-threat-body =
    A proteção do seu sistema operacional pode apontar o jogo como uma ameaça ao instalá-lo ou abri-lo pela primeira vez.

    Isso acontece porque o programa ainda não tem uma assinatura digital reconhecida, e não porque haja algo de errado com ele.

    Todos os arquivos são baixados dos nossos servidores e conferidos com a assinatura publicada antes da instalação.

    Se o jogo for bloqueado ou tiver arquivos removidos, libere-o assim:

    1) Abra as configurações de segurança e vá até a proteção contra vírus e ameaças.
    2) Adicione a pasta C:\Brennacor às exclusões.
    3) Volte ao Orvix Launcher e instale o jogo de novo.

## Desinstalação do jogo

game-uninstall-title = Desinstalar { $game }
game-uninstall-confirm =
    Remover { $game } deste computador?

    A pasta { $folder } será apagada. Sua conta e as configurações do jogo são mantidas, e você pode instalá-lo de novo pelo Orvix Launcher.
game-uninstall-running = { $game } está aberto. Feche o jogo e tente de novo.
game-uninstall-done = { $game } foi removido. Para jogar de novo, abra o Orvix Launcher e clique em "Baixar".
game-uninstall-failed =
    Não foi possível remover todos os arquivos: { $error }

    Feche qualquer programa que esteja usando a pasta do jogo e tente de novo.
