"""What the road's fault scripts share: service folders made with the package builder, the
notice line the launcher prints for a text of its catalogue, and the launcher's descriptor and
thread counts."""
import os
import subprocess
from pathlib import Path

import road_support as rs

PACKAGE_BUILDER = rs.BUILD / "tests" / "fixtures" / "package_builder" / "orvix-package-builder"
GAME_CLIENT = rs.BUILD / "tests" / "fixtures" / "game_client" / "vantorel-client"
SERVICE_URL = "https://127.0.0.1:5101"
PACKAGE_PATH = "/packages/vantorel-1.0.0-x64.zip"
MANIFEST_PATH = "/v1/updates/manifest"


def make_service(folder, *options):
    """A service folder with a package of the game client and the manifest that offers it, made by
    the package builder with `options` ("--filler NAME BYTES random", "--other-key", ...)."""
    folder = Path(folder)
    subprocess.run([str(PACKAGE_BUILDER), str(folder), SERVICE_URL, "--client", str(GAME_CLIENT), *options],
                   check=True, capture_output=True)
    return folder


def notice(language, title_key, text_key, level="ERROR", **args):
    """The line `notify_user` prints for a notice: level tag, title, text, all from the catalogue."""
    return "[%s] %s: %s" % (level, rs.catalogue_text(language, title_key), rs.catalogue_text(language, text_key, **args))


def resources(app):
    """(open descriptors, threads) of the running launcher."""
    pid = app.process.pid
    return len(os.listdir(f"/proc/{pid}/fd")), len(os.listdir(f"/proc/{pid}/task"))


def files_in(folder):
    """Every file below `folder` (relative paths), none when it does not exist."""
    folder = Path(folder)
    return sorted(str(p.relative_to(folder)) for p in folder.rglob("*") if not p.is_dir()) if folder.exists() else []
