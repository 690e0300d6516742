# Orvix Launcher — 日本語
# 英語カタログと同じキーと変数を同じ順序で持ちます。

## 共通

common-ok = OK
common-cancel = キャンセル
dialog-error = エラー
dialog-attention = ご注意ください
dialog-login = ログイン
dialog-unknown-error = 不明なエラー

## 言語の選択

language-picker-title = 言語

## ログイン

auth-login-title = ログイン
auth-register-title = アカウント作成
auth-login-toggle = アカウントをお持ちでない方は新規登録
auth-register-toggle = アカウントをお持ちの方はログイン
login-email-label = メールアドレス
login-email-placeholder = yamada@example.jp
login-keep-session = ログイン状態を保持する
login-keep-session-warning = このデバイスでは、ログインし直さなくてもアカウントに接続したセッションが保持されます。
login-enter-as = このアカウントで続ける
login-use-other-account = 別のアカウントを使う
login-email-empty = メールアドレスを入力してください
login-email-invalid = メールアドレスが正しくありません
login-email-bad-domain = このドメインは使用できません
login-email-bad-domain-title = 対応していないメールサービスです
login-email-bad-domain-help =
    「@{ $domain }」のメールアドレスは、ログインやアカウント作成には使用できません。

    スパムや使い捨てメールからアカウントを守るため、次のメールサービスのみ受け付けています：

    { $domains }

    いずれかのメールアドレスを使って、もう一度お試しください。
login-code-sent = コードを送信しました
login-code-sent-to = アクセスコードをメールアドレスに送信しました：{ $email }
login-email-not-registered-title = 未登録のメールアドレス
login-email-not-registered = メールアドレス { $email } は登録されていません。「アカウントをお持ちでない方は新規登録」をクリックしてアカウントを作成してください。
login-response-email-not-registered = 未登録のメールアドレスです：{ $email }
login-response-banned = このアカウントは利用停止になりました。
login-response-session-refreshed = 前のセッションを終了しました。新しいコードを送信しました：{ $email }
login-response-under-review = このアカウントは審査中です。審査が終わるまでお待ちください。

## 確認コード

code-form-title = コードを入力
code-form-label = コード
code-form-submit = ログイン
code-incomplete = コードの欄をすべて入力してください。
code-invalid-title = 無効なコード

## 新規登録

register-dialog-title = 新規登録
register-code-sent = 登録コードをメールアドレスに送信しました。
register-code-sent-to = 登録コードをメールアドレスに送信しました：{ $email }
code-check-spam = メールが届かない場合は、迷惑メールフォルダーもご確認ください。
register-email-registered-title = 登録済みのメールアドレス
register-email-registered = メールアドレス { $email } はすでに登録されています。「アカウントをお持ちの方はログイン」をクリックしてログインしてください。

## 利用規約

terms-title = 利用規約とプライバシーポリシー
terms-accept = 利用規約とプライバシーポリシーを読み、同意します。
terms-register = 登録する
terms-loading = 利用規約とプライバシーポリシーを読み込んでいます…
terms-error = 利用規約とプライバシーポリシーを読み込めませんでした。接続を確認し、このウィンドウを閉じてからもう一度お試しください。
terms-consent = 下のチェックボックスをオンにして「登録する」を押すと、上記のすべての規約を読み、理解し、同意したことになります。未成年の方は、保護者の方の同意も必要です。

## アカウントとセッション

account-connected-as = ログイン中のアカウント
account-sign-out = ログアウト
session-expired-title = セッションの期限切れ
session-expired = セッションの有効期限が切れました。もう一度ログインしてください。
session-ended-title = セッション終了
session-connected-elsewhere = 別のデバイスでこのアカウントにログインされたため、このセッションは終了しました。

## 操作をさえぎるお知らせ（審査、メンテナンス、ペナルティ）

review-title = アカウント審査中
review-message = このアカウントは審査中です。審査が終わるまでお待ちください。結果はメールでお知らせします。
maintenance-title = サーバーメンテナンス中
maintenance-default-message = 数時間以内に再開する予定です。
penalty-title = アカウント停止
penalty-date = 日付
penalty-expires = 解除日
penalty-type = 種類
penalty-reason = 理由
penalty-reason-missing = 理由の記載なし
penalty-evidence = 証拠
penalty-permanent = 無期限
penalty-date-format = { $year }年{ $month }月{ $day }日（{ $hour }:{ $minute }）
penalty-ack-disciplined = 申し訳ありませんでした。規律を守る人間になりました
penalty-ack-apology = 自分の過ちを理解し、コミュニティの皆さんにお詫びします
penalty-ack-new-person = 申し訳ありませんでした。生まれ変わりました
penalty-cat-hack = 不正行為（チート）
penalty-cat-offense = 暴言・侮辱
penalty-cat-prejudice = 偏見
penalty-cat-racism = 人種差別
penalty-cat-xenophobia = 外国人差別
penalty-cat-sexism = 性差別
penalty-cat-fatphobia = 体型差別
penalty-cat-religious = 宗教的不寛容
penalty-cat-spam = スパム
penalty-cat-bad-name = 不適切な名前
penalty-cat-forbidden-sale = 禁止されている売買
penalty-cat-impersonation = なりすまし
penalty-cat-unspecified = 指定なし

## 認証エラー

auth-error-invalid-email = メールアドレスが正しくありません
auth-error-unauthorized-domain = このメールドメインは使用できません
auth-error-email-registered = すでに登録されているメールアドレスです
auth-error-invalid-code = コードが無効か、有効期限が切れています
auth-error-email-not-found = メールアドレスが見つかりません
auth-error-account-banned = アカウントが利用停止になっています
auth-error-rate-limited = 試行回数が多すぎます。しばらく待ってからもう一度お試しください
auth-error-email-send-failed = メールを送信できませんでした。もう一度お試しください
auth-error-internal = サーバー内部エラー
auth-error-connected-elsewhere = 別のデバイスからアカウントにアクセスされました
auth-error-under-review = アカウント審査中
auth-error-comm-banned = コミュニケーションが一時的に制限されています
auth-error-maintenance = サーバーメンテナンス中です。
auth-error-account-locked = 誤ったコードの入力が多すぎます。{ $minutes } 分後にもう一度お試しください。
auth-error-retry-after = 試行回数が多すぎます。{ $seconds } 秒待ってからもう一度お試しください。
auth-error-service-unavailable = 現在サービスを利用できません。数分後にもう一度お試しください。
auth-error-code-expired = コードの有効期限が切れました。新しいコードをメールアドレスに送信しました。
auth-error-generic = ログインできませんでした。もう一度お試しください。

## ネットワーク

network-error-title = 接続エラー
network-not-connected = 接続されていません
network-server-full = サーバーが満員です。数分後にもう一度お試しください。
network-connection-failed = 接続に失敗しました：{ $error }
network-response-timeout = サーバーからの応答がタイムアウトしました
network-logout-timeout = ログアウトがタイムアウトしました
network-server-not-configured = Vantorel のサーバーが設定されていません。
network-invalid-address = サーバーアドレスが正しくありません：{ $host }
network-connect-timeout = サーバーへの接続がタイムアウトしました
network-retrying = サーバーに接続できません。{ $seconds } 秒後に再試行します。
network-message-too-large = メッセージが大きすぎます
network-server-closed = サーバーが接続を切断しました。
network-invalid-response = サーバーからの応答が正しくありません
network-launcher-outdated = ランチャーが古くなっています。Vantorel をプレイするにはアップデートしてください。
network-unexpected-response = エラー：サーバーから予期しない応答がありました
network-kicked-rate-limited = 試行回数が多すぎます。しばらく待ってからもう一度お試しください。
network-kicked-banned = サーバーによってアクセスがブロックされました。
network-kicked-shutdown = サーバーを再起動しています。しばらくしてからもう一度お試しください。
network-kicked-timeout = サーバーとの接続がタイムアウトしました。

## 終了の確認とトレイメニュー

close-prompt-title = Orvix Launcher を閉じる
close-prompt-close-label = 閉じる：
close-prompt-close-help = ランチャーだけを閉じます。起動中のゲームはそのまま動き続けます。
close-prompt-end-session-label = セッションを終了：
close-prompt-end-session-help = アカウントからログアウトし、このコンピューターに保存されたセッションを削除して、ランチャーとゲームを閉じます。
close-prompt-end-session = セッションを終了
close-prompt-close = 閉じる
tray-menu-open = Orvix Launcher を開く
tray-menu-close = 終了

## ゲームパネルとゲームの状態

game-login-required-title = ログイン
game-login-required = プレイするにはアカウントでログインしてください。
game-already-running-title = ゲームはすでに起動しています
game-already-running = このコンピューターではすでにゲームが起動しています。同時に起動できるゲームクライアントは1つだけです。
login-blocked-game-running-title = ゲーム起動中
login-blocked-game-running = 別のアカウントでログインする前にゲームを閉じてください。1台のコンピューターでプレイできるアカウントは1つだけです。
game-handoff-failed = セッションをゲームに引き継げませんでした。
game-launch-failed = ゲームを起動できませんでした：{ $error }
game-action-checking = 確認中…
game-action-retry = 再試行
game-action-coming-soon = 近日公開
game-action-download = ダウンロード
game-action-downloading = ダウンロード中…
game-action-install = インストール
game-action-installing = インストール中…
game-action-opening = 起動中…
game-action-play = プレイ
game-action-maintenance = メンテナンス中..
game-action-maintenance-tooltip = 数分で再開します
game-action-update = アップデート
game-action-updating = アップデート中…
game-action-update-launcher = ランチャーをアップデート
game-action-running = プレイ中
game-status-checking = アップデートを確認しています…
game-status-unavailable = まだダウンロードできません。
game-status-version-size = バージョン { $version } · { $size }
game-status-version = バージョン { $version }
game-status-downloading = ダウンロード中… { $percent }%
game-status-ready-to-install = ダウンロード完了 — インストールできます。
game-status-installing = インストール中…
game-status-dev-build = 開発版 — ローカルビルド
game-status-installed = バージョン { $version } をインストール済み
game-status-update-available = 新しいバージョン { $remote } があります（インストール済み：{ $installed }）
launcher-update-available = 新しいランチャー（{ $version }）があります — プレイするにはアップデートしてください
launcher-update-restarting = ランチャーを再起動しています…
game-status-running = ゲームを起動中です。

## ダウンロード、インストール、自動アップデート、マニフェスト

install-error-downloads-dir = ダウンロードフォルダーを作成できませんでした：{ $error }
install-error-download = ダウンロードに失敗しました：{ $error }
install-error-write-download = ダウンロードしたファイルを保存できませんでした：{ $error }
install-error-connection-lost = ダウンロード中に接続が切れました：{ $error }
install-error-disk-full = ダウンロードしたファイルを保存できませんでした（ディスクの空き不足？）：{ $error }
install-error-incomplete = ダウンロードが完了していません（{ $total } バイト中 { $received } バイト）。もう一度お試しください。
install-error-corrupted = ファイルが破損しています（SHA-256 が一致しません）。もう一度お試しください。
install-error-signature = パッケージの署名が無効です。ダウンロードが改ざんされた可能性があります — もう一度お試しください。
launcher-update-error-package = ランチャーのパッケージが不完全です。しばらくしてからもう一度お試しください。
launcher-update-error-start = ランチャーのアップデートを開始できませんでした。ウイルス対策ソフトがブロックしていないか確認して、もう一度お試しください。
launcher-update-error-swap = ランチャーのファイルを置き換えられませんでした（コード { $code }）。ランチャーのフォルダーを使っている可能性のあるプログラムを閉じて、もう一度お試しください。それでも失敗する場合は、インストーラーで再インストールしてください。
launcher-update-error-translocated = Orvix Launcher が一時的な場所から実行されているため、アップデートできません。固定のフォルダーに移動し、開き直してからもう一度お試しください。
launcher-update-error-readonly = このユーザーには Orvix Launcher がインストールされたフォルダーへの書き込み権限がありません。ウェブサイトから最新版をダウンロードするか、管理者アカウントでログインしてアップデートしてください。
install-error-release-mismatch = ダウンロードしたパッケージが公開中のバージョンと一致しません。しばらくしてからもう一度お試しください。
install-error-insecure-url = このダウンロード先は使用できません（HTTPS のみ）：{ $url }
game-running-close-to-update = インストールやアップデートの前にゲームを閉じてください。
install-error-decrypt = パッケージを復号できませんでした。もう一度お試しいただくか、再インストールしてください。
install-error-finish-download = ダウンロードを完了できませんでした：{ $error }
install-error-game-dir = ゲームフォルダーを作成できませんでした：{ $error }
install-error-package-missing = パッケージが見つかりません：{ $error }
install-error-package-invalid = パッケージが正しくありません：{ $error }
install-error-unsafe-path = パッケージを拒否しました：安全でないパス（{ $path }）
install-error-create = { $path } を作成できませんでした：{ $error }
install-error-file-in-use = { $path } に書き込めません — ゲームを閉じてもう一度お試しください（{ $error }）
install-error-extract = { $path } を展開できませんでした：{ $error }
install-error-missing-exe = パッケージに実行ファイル { $exe } がありません
install-error-register = インストールを登録できませんでした：{ $error }
manifest-error-fetch = アップデートを確認できませんでした：{ $error }
manifest-error-invalid = マニフェストが正しくありません：{ $error }
manifest-error-schema = マニフェストのバージョンは { $schema } です — ランチャーをアップデートしてください。

## パスワードとメールのコード

login-password-label = パスワード
login-password-placeholder = パスワードを入力
login-password-empty = パスワードを入力してください
login-forgot-password = パスワードをお忘れの方
password-rules = 8～64文字。推測しやすいパスワード、連続した文字（123456、abcdef）、メールアドレスは避けてください。
password-new-label = 新しいパスワード
password-new-placeholder = パスワードを作成
password-confirm-label = パスワードの確認
password-confirm-placeholder = もう一度パスワードを入力
password-create-title = パスワードを作成
password-create-submit = パスワードを作成してログイン
password-reset-title = パスワードの変更
password-reset-submit = 新しいパスワードを保存
password-reset-code-sent = パスワード変更用のコードを送信しました：{ $email }
password-reset-done = パスワードを変更しました。新しいパスワードでログインしてください。
password-too-short = パスワードは8文字以上にしてください。
password-too-long = パスワードは64文字以内にしてください。
password-common = よく使われているパスワードです。推測されにくいものを選んでください。
password-repeated = 同じ文字を繰り返しただけのパスワードは使えません。
password-sequence = 123456、abcdef、qwerty のような連続した文字は使えません。
password-contains-email = パスワードにメールアドレスを含めることはできません。
password-mismatch = パスワードが一致しません。
auth-error-invalid-password = メールアドレスまたはパスワードが違います。
auth-error-weak-password = このパスワードは使用できません。より強力なものを選んでください。
auth-error-password-required = コードの入力時間が過ぎました。メールアドレスとパスワードでもう一度ログインしてください。
auth-error-registration-expired = パスワードの作成時間が過ぎました。もう一度新規登録してください。
auth-error-machine-in-use = このコンピューターでは別のアカウントがすでに Vantorel をプレイしています。このアカウントでプレイするには、そちらを閉じてください。
auth-error-hardware-under-review = このコンピューターは審査中です。審査が終わってからログインしてください。
code-resend = コードを再送信
code-resend-wait = { $seconds } 秒後にコードを再送信できます
code-resent-to = 新しいコードを送信しました：{ $email }

## インストール時の脅威の警告

install-threat-title = 脅威の可能性に関する警告
install-threat-body =
    ゲームをインストールしたり初めて起動したりするときに、オペレーティングシステムの保護機能がゲームを脅威として検出することがあります。

    これはプログラムにまだ認証済みのデジタル署名がないためで、ゲームに問題があるわけではありません。

    すべてのファイルは当社のサーバーからダウンロードされ、インストール前に公開済みの署名で検証されています。

    ゲームがブロックされたり、ファイルが削除されたりした場合は、次の手順で許可してください：

    1) セキュリティ設定を開き、ウイルスと脅威の防止に進みます。
    2) フォルダー C:\Brennacor を除外に追加します。
    3) Orvix Launcher に戻り、ゲームをもう一度インストールします。

## ゲームのアンインストール

game-uninstall-title = { $game } をアンインストール
game-uninstall-confirm =
    このコンピューターから { $game } を削除しますか？

    フォルダー { $folder } が削除されます。アカウントとゲームの設定は残り、Orvix Launcher からいつでも再インストールできます。
game-uninstall-running = { $game } が起動しています。ゲームを閉じてもう一度お試しください。
game-uninstall-done = { $game } を削除しました。もう一度プレイするには、Orvix Launcher を開いて「ダウンロード」をクリックしてください。
game-uninstall-failed =
    一部のファイルを削除できませんでした：{ $error }

    ゲームフォルダーを使っているプログラムを閉じて、もう一度お試しください。
