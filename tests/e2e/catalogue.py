"""The launcher's own message catalogues (assets/locales/*.ftl), read the way the launcher shows
them, so that whole-binary tests compare what the user sees with the catalogue and never with a
copy of its wording.

Only what the catalogues use is read: "key = value" messages, indented continuation lines, and
"{ $name }" placeables, which `text` fills in as plain text (numbers without grouping, as the
launcher writes them).
"""
import re
from pathlib import Path

LOCALES = Path(__file__).resolve().parents[2] / "assets" / "locales"
_MESSAGE = re.compile(r"^([A-Za-z][A-Za-z0-9_-]*)\s*=\s?(.*)$")
_PLACEABLE = re.compile(r"\{\s*\$([A-Za-z][A-Za-z0-9_-]*)\s*\}")
_cache = {}


def messages(language):
    """Every message of the catalogue of `language` ("en", "ja", "pt-BR", ...), by key."""
    if language not in _cache:
        found = {}
        key = None
        lines = []

        def close():
            if key is not None:
                # A value that starts on the next line: its common indent is not part of it.
                while lines and not lines[0].strip():
                    lines.pop(0)
                while lines and not lines[-1].strip():
                    lines.pop()
                indents = [len(l) - len(l.lstrip(" ")) for l in lines[1:] if l.strip()]
                cut = min(indents) if indents else 0
                found[key] = "\n".join([lines[0].strip()] + [l[cut:] for l in lines[1:]]) if lines else ""

        for raw in (LOCALES / f"{language}.ftl").read_text(encoding="utf-8").splitlines():
            # Blank lines inside a value belong to it; those at its end are trimmed.
            if key is not None and (raw.startswith(" ") or not raw.strip()):
                lines.append(raw)
                continue
            close()
            key = None
            match = _MESSAGE.match(raw)
            if match and not raw.startswith("#"):
                key, lines = match.group(1), [match.group(2)]
        close()
        _cache[language] = found
    return _cache[language]


def text(language, key, **args):
    """The text of `key` in `language` with its placeables filled from `args`; a missing key or
    argument is an error, so a test never compares against a half-filled text."""
    value = messages(language)[key]

    def fill(match):
        name = match.group(1)
        if name not in args:
            raise KeyError(f"{key} needs the argument {name}")
        return str(args[name])

    return _PLACEABLE.sub(fill, value)


def pattern(language, key, **args):
    """A regular expression for `key` in `language`: the given arguments filled in, every other
    placeable matching any text on one line."""
    parts = []
    last = 0
    value = messages(language)[key]
    for match in _PLACEABLE.finditer(value):
        parts.append(re.escape(value[last:match.start()]))
        name = match.group(1)
        parts.append(re.escape(str(args[name])) if name in args else "(?P<%s>.*?)" % name.replace("-", "_"))
        last = match.end()
    parts.append(re.escape(value[last:]))
    return "".join(parts)
