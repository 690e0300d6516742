#!/usr/bin/env python3
"""The differential zip check: each archive zipgen makes is unpacked by the launcher's own code
(zip_probe, which opens and unpacks as installing does) and by unzip, bsdtar reading the file,
bsdtar reading a pipe, Python's zipfile and 7-Zip. An archive the launcher accepts fails the check
when any tool shows other names, types, bytes or link targets, or refuses it (unless EXCEPTIONS
names that case). The archives the launcher refuses though every tool reads them alike are
listed, grouped by kind: no failure, but how a refusal of a real producer's output shows.

    zip_differential.py --probe PATH [--seed N] [--count N] [--jobs N] [--keep DIR] [--only I,J] [--verbose]

The clean archives and the producers' must also be read alike by every tool: where they are not,
the check's own reading of some tool is wrong, and that fails too.

Exit status 0 when nothing failed, 1 when something did, 2 when a tool is missing under CI=true."""

import argparse
import collections
import concurrent.futures
import hashlib
import io
import os
import re
import resource
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unicodedata
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zipgen  # noqa: E402

TOOL_ENV = dict(os.environ, LC_ALL="C.UTF-8", LANG="C.UTF-8")
TOOL_SECONDS = 30
# What any process of the check may write to one file: a size field set to gigabytes must not
# fill the disk. Past it a write fails (SIGXFSZ is ignored), which is that tool refusing.
FILE_LIMIT = 64 << 20


def command_tools(archive, out):
    """The command-line tools: name, argv, whether the archive comes through a pipe, and which
    exit statuses mean "read" (unzip's 1 and 7-Zip's 1 are warnings after which everything was
    written; the tree is compared all the same). A password is given so that no tool waits for
    one. bsdtar gets a real pipe: with `-f - < file` its standard input is a regular file, which
    it seeks in, and the streaming reader is never used."""
    return [
        ("unzip", ["unzip", "-qq", "-o", "-P", "", archive, "-d", out], False, {0, 1}),
        ("bsdtar", ["bsdtar", "-x", "-f", archive, "-C", out], False, {0}),
        ("bsdtar-pipe", ["bsdtar", "-x", "-f", "-", "-C", out], True, {0}),
        # -snld: 7-Zip otherwise refuses every link whose target has a ".." part, though real
        # producers write such links inside a package (bin/readme -> ../data/readme.txt) and the
        # launcher judges itself where a link leads. What 7-Zip reads is compared all the same.
        ("7z", ["7z", "x", "-y", "-bso0", "-bsp0", "-bd", "-pnone", "-snld", "-o" + out, archive], False, {0, 1}),
    ]


TOOLS = ["python", "unzip", "bsdtar", "bsdtar-pipe", "7z"]



def digest(data):
    return hashlib.sha256(data).hexdigest()[:16]


def links_as_files(tree):
    """The tree with each link as a file holding its target."""
    return {path: ("file", digest(node[1])) if node[0] == "link" else node for path, node in tree.items()}


def chained_links_empty(tree):
    """The tree with each link whose target is another link of the tree as an empty file."""
    out = dict(tree)
    for path, node in tree.items():
        if node[0] == "link":
            target = os.path.normpath(os.path.join(os.path.dirname(path), node[1]))
            if tree.get(target, ("",))[0] == "link":
                out[path] = ("file", digest(b""))
    return out


def composed(tree):
    """The tree with each name's characters composed (NFC), or the tree itself when two of its
    names compose alike: such a pair is no reading of one name but two entries at one place."""
    out = {}
    for path, node in tree.items():
        name = os.fsencode(unicodedata.normalize("NFC", os.fsdecode(path)))
        if name in out:
            return tree
        out[name] = node
    return out


# Where a tool reads a real producer's shape otherwise than every other tool and the launcher,
# the check names that here with its reason rather than have the launcher refuse real packages.
# Each is (tool, reason, how): `how(expected, reading)` gives the launcher's tree as that tool
# would show it and the tool's reading as it is taken, given the tree expected so far. A tool's
# reading that matches only after some of its exceptions is excepted, counted under their reasons.
EXCEPTIONS = [
    ("bsdtar-pipe",
     "reading a pipe, bsdtar takes each entry from its local header, which holds no Unix mode: a link "
     "comes out as a file holding its target (Info-ZIP, bsdtar and Python write links)",
     lambda expected, reading: (links_as_files(expected), reading[1])),
    ("bsdtar",
     "bsdtar composes a name's decomposed characters (NFD to NFC), which macOS's archivers write",
     lambda expected, reading: (composed(expected), reading[1])),
    ("bsdtar-pipe",
     "bsdtar composes a name's decomposed characters (NFD to NFC), which macOS's archivers write",
     lambda expected, reading: (composed(expected), reading[1])),
    ("7z",
     "7-Zip refuses a link whose target is another link of the archive and leaves an empty file in its "
     "place, where Info-ZIP and bsdtar store library chains such as libx.so -> libx.so.1 -> libx.so.1.2",
     lambda expected, reading: (chained_links_empty(expected), reading[2]) if reading[2] is not None
     else (expected, reading[1])),
    ("unzip",
     "unzip reads the name of a DOS-host entry in the DOS code page even where flag 11 marks it UTF-8, "
     "as archivers on Windows write it; every other tool reads it as UTF-8",
     lambda expected, reading: (expected, reading[2] or reading[1])),
    ("python",
     "Python's zipfile reads a name without flag 11 as code page 437, where Info-ZIP on Linux (host Unix) "
     "writes UTF-8 names without the flag, and every other tool reads them as UTF-8",
     lambda expected, reading: (expected, reading[2] or reading[1])),
]


def tree_of(root):
    """Every path under `root` (bytes, relative) with its type and bytes' digest or link target."""
    tree = {}
    root_b = os.fsencode(root)
    for folder, dirs, files in os.walk(root_b):
        for name in dirs + files:
            full = os.path.join(folder, name)
            rel = os.path.relpath(full, root_b)
            st = os.lstat(full)
            if stat.S_ISLNK(st.st_mode):
                tree[rel] = ("link", os.readlink(full))
            elif stat.S_ISDIR(st.st_mode):
                tree[rel] = ("folder",)
            elif stat.S_ISREG(st.st_mode):
                with open(full, "rb") as f:
                    tree[rel] = ("file", digest(f.read()))
            else:
                tree[rel] = ("other", stat.S_IFMT(st.st_mode))
    return tree


def python_extract(archive, out):
    """Python's zipfile, member by member as extractall goes; it writes a link entry as a file
    holding the target, which is read back here as the link it stands for. Gives the tree, and
    where a name without flag 11 is UTF-8 beyond ASCII, the tree with those names read as UTF-8
    (the reading its exception stands for), else None."""
    def extract(utf8_names):
        links = []
        with zipfile.ZipFile(archive) as z:
            for info in z.infolist():
                if utf8_names and not info.flag_bits & 0x800 and info.create_system == zipgen.UNIX:
                    raw = info.filename.encode("cp437")
                    try:
                        info.filename = raw.decode("utf-8")
                    except UnicodeDecodeError:
                        pass
                path = z.extract(info, out)
                mode = info.external_attr >> 16
                if info.create_system == zipgen.UNIX and stat.S_ISLNK(mode) and os.path.isfile(path):
                    links.append(path)
        tree = tree_of(out)
        for path in links:
            rel = os.path.relpath(os.fsencode(path), os.fsencode(out))
            if rel in tree and tree[rel][0] == "file":
                with open(path, "rb") as f:
                    tree[rel] = ("link", f.read())
        return tree

    tree = extract(False)
    with zipfile.ZipFile(archive) as z:
        utf8 = [i for i in z.infolist()
                if not i.flag_bits & 0x800 and i.create_system == zipgen.UNIX and not i.filename.isascii()]
    if not utf8:
        return tree, None
    fresh(out)
    return tree, extract(True)


class Probe:
    """One zip_probe process: an archive and a folder in, accepted or the failure text out."""

    def __init__(self, path):
        self.process = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                        encoding="utf-8", errors="replace")

    def unpack(self, archive, out):
        self.process.stdin.write(f"{archive}\t{out}\n")
        self.process.stdin.flush()
        line = self.process.stdout.readline()
        if not line:
            raise RuntimeError("zip_probe ended")
        verdict, _, text = line.rstrip("\n").partition("\t")
        return verdict == "accepted", text

    def close(self):
        self.process.stdin.close()
        self.process.wait()


def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)


def run_tool(argv, piped, data, read_statuses):
    """Whether the tool read the archive, its first line of complaint, and all its lines."""
    try:
        done = subprocess.run(argv, input=data if piped else None, stdin=None if piped else subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=TOOL_ENV, timeout=TOOL_SECONDS)
        lines = done.stderr.decode("utf-8", "replace").splitlines()
        return done.returncode in read_statuses, f"exit {done.returncode}: " + first_line(done.stderr), lines
    except subprocess.TimeoutExpired:
        return False, f"no end within {TOOL_SECONDS} s", []


# 7-Zip's words for a link whose target is another link, which it leaves as an empty file.
SEVEN_ZIP_CHAIN = "Dangerous link via another link was ignored"


def dos_utf8_as_unix(data):
    """The archive with each central record of a DOS host (0) whose name is flagged UTF-8 and not
    ASCII recorded as of a Unix host instead; the bytes themselves where there is none."""
    try:
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            at, count = z.start_dir, len(z.infolist())
    except Exception:  # noqa: BLE001 - an archive Python cannot read has nothing to rewrite here
        return data
    out = bytearray(data)
    for _ in range(count):
        if out[at : at + 4] != b"PK\x01\x02":
            return data
        flags, = struct.unpack_from("<H", out, at + 8)
        name_length, extra_length, comment_length = struct.unpack_from("<HHH", out, at + 28)
        name = bytes(out[at + 46 : at + 46 + name_length])
        if out[at + 5] == zipgen.DOS and flags & 0x800 and not name.isascii():
            out[at + 5] = zipgen.UNIX
        at += 46 + name_length + extra_length + comment_length
    return bytes(out)


def first_line(stderr):
    text = stderr.decode("utf-8", "replace").strip()
    return text.splitlines()[0][:200] if text else ""


# Real producers' archives of a small tree, checked before the generated ones: a refusal of
# one of them shows in the report's list like any other. Each is a shell command run in the tree
# that leaves the archive at $OUT (some of them, as a release script may, write to a pipe).
PRODUCERS = [
    ("Info-ZIP, deflated", "zip -qry \"$OUT\" bin data"),
    ("Info-ZIP, stored", "zip -qry -0 \"$OUT\" bin data"),
    ("Info-ZIP, to a pipe", "zip -qr - bin data | cat > \"$OUT\""),
    ("Info-ZIP, stored, to a pipe", "zip -qr -0 - bin data | cat > \"$OUT\""),
    ("bsdtar", "bsdtar --format zip -cf \"$OUT\" bin data"),
    ("bsdtar, to a pipe", "bsdtar --format zip -cf - bin data | cat > \"$OUT\""),
    ("bsdtar, stored, to a pipe", "bsdtar --format zip --options zip:compression=store -cf - bin data | cat > \"$OUT\""),
    ("7-Zip", "7z a -tzip -bso0 -bsp0 \"$OUT\" bin data"),
    ("Python", "python3 -c 'import sys,shutil; shutil.make_archive(sys.argv[1][:-4], \"zip\", \".\", \"bin\")' \"$OUT\""),
]


def producer_archives(scratch):
    """(kind, detail, bytes) of each producer's archive of a small tree with links (one of them
    a library's chain)."""
    tree = os.path.join(scratch, "producer-tree")
    os.makedirs(os.path.join(tree, "bin"))
    os.makedirs(os.path.join(tree, "data", "empty"))
    with open(os.path.join(tree, "bin", "run"), "wb") as f:
        f.write(b"#!/bin/sh\necho run\n" * 50)
    os.chmod(os.path.join(tree, "bin", "run"), 0o755)
    with open(os.path.join(tree, "data", "readme.txt"), "wb") as f:
        f.write(b"readme " * 300)
    open(os.path.join(tree, "data", "empty.txt"), "wb").close()
    with open(os.path.join(tree, "data", "café.txt"), "wb") as f:
        f.write(b"accent")
    os.symlink("../data/readme.txt", os.path.join(tree, "bin", "readme"))
    with open(os.path.join(tree, "bin", "libx.so.1.2"), "wb") as f:
        f.write(b"\x7fELF library")
    os.symlink("libx.so.1.2", os.path.join(tree, "bin", "libx.so.1"))
    os.symlink("libx.so.1", os.path.join(tree, "bin", "libx.so"))
    made = []
    for name, command in PRODUCERS:
        out = os.path.join(scratch, "producer.zip")
        if os.path.exists(out):
            os.remove(out)
        done = subprocess.run(["sh", "-c", command], cwd=tree, env=dict(TOOL_ENV, OUT=out),
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if done.returncode != 0 or not os.path.exists(out):
            raise RuntimeError(f"{name}: {command} failed: {first_line(done.stderr)}")
        with open(out, "rb") as f:
            made.append(("producer:" + name, command.encode(), f.read()))
    return made


def check_one(probe, scratch, seed, index, made=None):
    kind, detail, data = made if made else zipgen.archive(seed, index)
    archive = os.path.join(scratch, "archive.zip")
    with open(archive, "wb") as f:
        f.write(data)
    ours = os.path.join(scratch, "launcher")
    shutil.rmtree(ours, ignore_errors=True)
    accepted, why = probe.unpack(archive, ours)
    why = why.replace(ours, "DESTINATION")
    launcher_tree = tree_of(ours) if accepted else None
    results = {}
    tool_out = os.path.join(scratch, "tool")
    fresh(tool_out)
    try:
        results["python"] = (True, *python_extract(archive, tool_out), "")
    except Exception as e:  # noqa: BLE001 - any exception is the reader refusing
        results["python"] = (False, None, None, f"{type(e).__name__}: {e}"[:200])
    for name, argv, piped, statuses in command_tools(archive, tool_out):
        # An archive the launcher refuses is only listed when every tool reads it alike: once
        # two of them differ, the rest need not run.
        if not accepted and not agree(results):
            break
        fresh(tool_out)
        read, message, lines = run_tool(argv, piped, data, statuses)
        tree = tree_of(tool_out)
        alternative = None
        errors = [line for line in lines if line.startswith("ERROR:")]
        if name == "7z" and not read and errors and all(SEVEN_ZIP_CHAIN in line for line in errors):
            alternative = tree
        if name == "unzip" and read and tree != launcher_tree:
            as_unix = dos_utf8_as_unix(data)
            if as_unix != data:
                with open(archive + ".unix", "wb") as f:
                    f.write(as_unix)
                fresh(tool_out)
                if run_tool(argv[:-3] + [archive + ".unix"] + argv[-2:], False, None, statuses)[0]:
                    alternative = tree_of(tool_out)
        results[name] = (read, tree if read else None, alternative, message)
    return {"index": index, "kind": kind, "detail": detail, "accepted": accepted, "why": why,
            "tree": launcher_tree, "tools": results}


def shown(raw):
    """Bytes of a name as text: UTF-8 where it is, escapes for the rest and for control bytes."""
    text = raw.decode("utf-8", "backslashreplace")
    return "".join(c if c.isprintable() else f"\\x{ord(c):02x}" for c in text)


def differences(ours, theirs):
    """How a tool's tree differs from the launcher's, in a few words."""
    parts = []
    for path in sorted(set(ours) | set(theirs)):
        a, b = ours.get(path), theirs.get(path)
        if a == b:
            continue
        name = shown(path)
        if a is None:
            parts.append(f"+{name} ({b[0]})")
        elif b is None:
            parts.append(f"-{name} ({a[0]})")
        else:
            parts.append(f"~{name} ({a[0]}->{b[0]}{' other bytes' if a[0] == b[0] else ''})")
    return ", ".join(parts[:4]) + (" ..." if len(parts) > 4 else "")


def excepted(tool, reading, ours):
    """The reasons of the exceptions after which `reading` shows `ours`, or None."""
    expected, seen, reasons = ours, reading[1], []
    for ex_tool, reason, how in EXCEPTIONS:
        if ex_tool != tool:
            continue
        taken = how(expected, reading)
        if taken == (expected, seen):
            continue
        expected, seen = taken
        reasons.append(reason)
        if seen == expected:
            return "; ".join(reasons)
    return None


def clean(kind):
    return kind.startswith("clean:") or kind.startswith("producer:")


def judge(result):
    """(failures, excepted): each is (tool, how, reason) for an accepted archive, or for a clean
    one that the tools read each their own way."""
    failures, exempt = [], []
    if clean(result["kind"]) and not all_tools_agree(result):
        failures.append(("tools", "read a clean archive differently: the check's reading of one is wrong", None))
    if not result["accepted"]:
        return failures, exempt
    for tool in TOOLS:
        reading = result["tools"][tool]
        read, tree, _, message = reading
        if not read:
            how = "refuses: " + message
            reason = excepted(tool, reading, result["tree"])
            (exempt if reason else failures).append((tool, how, reason))
        elif tree != result["tree"]:
            how = "reads otherwise: " + differences(result["tree"], tree)
            reason = excepted(tool, reading, result["tree"])
            (exempt if reason else failures).append((tool, how, reason))
    return failures, exempt


def agree(readings):
    """Whether every tool of `readings` read the archive, each as the first did (up to the
    exceptions, and taking the first one's reading as its exception has it where it has one)."""
    first_read, tree, alternative, _ = next(iter(readings.values()))
    if not first_read:
        return False
    reference = alternative or tree
    return all((reading[0] and reading[1] == reference) or excepted(tool, reading, reference)
               for tool, reading in readings.items())


def all_tools_agree(result):
    return len(result["tools"]) == len(TOOLS) and agree(result["tools"])


def show(result):
    """Every reading of one archive, for reproducing a case."""
    print(f"index {result['index']}: {result['kind']}; {shown(result['detail'])}")
    print("  launcher: " + ("accepted" if result["accepted"] else "refused: " + result["why"]))
    reference = result["tree"]
    if reference is None:
        reference = next((t for read, t, _, _ in result["tools"].values() if read), {})
    for path, node in sorted(reference.items()):
        print(f"    {shown(path)} {node}")
    for tool in TOOLS:
        if tool not in result["tools"]:
            print(f"  {tool}: not run (the tools before it differ)")
            continue
        reading = result["tools"][tool]
        read, tree, _, message = reading
        said = "read" if read else "refused"
        if read and tree != reference:
            said += " otherwise: " + differences(reference, tree)
        reason = excepted(tool, reading, reference) if not read or tree != reference else None
        if reason:
            said += " (excepted: " + reason + ")"
        print(f"  {tool}: {said}  [{message}]")


def reason_group(text):
    """A refusal text without what changes from archive to archive (entry numbers and names)."""
    text = re.sub(r"\([^()]*\)", "(...)", text)
    return re.sub(r"\d+", "N", text)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--probe", required=True, help="the zip_probe executable")
    parser.add_argument("--seed", type=int, default=49)
    parser.add_argument("--count", type=int, default=2500)
    # Twice the cores: each job waits on its tools' processes a good part of the time.
    parser.add_argument("--jobs", type=int, default=2 * len(os.sched_getaffinity(0)))
    parser.add_argument("--keep", help="a folder to copy the archives of failures into")
    parser.add_argument("--only", help="comma-separated indices to check (with --seed), e.g. to reproduce one")
    parser.add_argument("--verbose", action="store_true", help="print every failure, not one per kind")
    args = parser.parse_args()

    missing = [t for t in ("unzip", "bsdtar", "7z") if shutil.which(t) is None]
    if missing:
        line = "zip_differential: not installed: " + ", ".join(missing) + " (scripts/setup installs them)"
        if os.environ.get("CI") == "true":
            print(line + "; CI=true, so this fails instead of being skipped")
            return 2
        print("skipped " + line)
        return 0

    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (FILE_LIMIT, FILE_LIMIT))
    indices = [int(i) for i in args.only.split(",")] if args.only else list(range(args.count))
    started = time.monotonic()
    base = tempfile.mkdtemp(prefix="zip-differential-")
    local = threading.local()
    probes, lock = [], threading.Lock()

    def work(case):
        if not hasattr(local, "probe"):
            local.probe = Probe(args.probe)
            local.scratch = tempfile.mkdtemp(dir=base)
            with lock:
                probes.append(local.probe)
        index, made = case
        return check_one(local.probe, local.scratch, args.seed, index, made)

    try:
        cases = [(i, None) for i in indices]
        if not args.only:
            cases = [(-1 - n, made) for n, made in enumerate(producer_archives(base))] + cases
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            results = list(pool.map(work, cases))
    finally:
        for p in probes:
            p.close()
        shutil.rmtree(base, ignore_errors=True)

    if args.only and args.verbose:
        for r in results:
            show(r)
    failed = collections.defaultdict(list)  # kind -> (index, detail, [(tool, how)])
    exempt_count = collections.Counter()
    agreed_refusals = collections.defaultdict(list)
    accepted = 0
    for r in results:
        accepted += r["accepted"]
        failures, exempt = judge(r)
        for tool, how, reason in exempt:
            exempt_count[(tool, reason)] += 1
        if failures:
            failed[r["kind"]].append((r["index"], r["detail"], [(tool, how) for tool, how, _ in failures]))
        if not r["accepted"] and all_tools_agree(r):
            agreed_refusals[r["kind"].split(" + ")[0] if " + " not in r["kind"] else r["kind"]].append(
                (r["index"], reason_group(r["why"])))

    elapsed = time.monotonic() - started
    print(f"zip_differential: seed {args.seed}, {len(results)} archives, {accepted} accepted by the launcher, "
          f"{elapsed:.1f} s on {args.jobs} jobs")
    if agreed_refusals:
        print(f"\nRefused by the launcher though every tool reads them alike ({sum(map(len, agreed_refusals.values()))}"
              " archives; no failure):")
        for kind in sorted(agreed_refusals):
            reasons = collections.Counter(why for _, why in agreed_refusals[kind])
            first = agreed_refusals[kind][0][0]
            example = f"e.g. --only {first}" if first >= 0 else "made by the producer"
            print(f"  {kind}: {len(agreed_refusals[kind])} ({example}); "
                  + "; ".join(f"{why} x{n}" for why, n in reasons.most_common(2)))
    for (tool, reason), n in sorted(exempt_count.items()):
        print(f"\nExcepted: {tool}, {n} archives: {reason}")
    if failed:
        print(f"\nFAILED: {sum(map(len, failed.values()))} archives the launcher accepts are read otherwise, "
              f"{len(failed)} kinds:")
        for kind, cases in sorted(failed.items()):
            for index, detail, readings in cases if args.verbose else cases[:1]:
                where = f"--only {index}" if index >= 0 else "made by the producer"
                print(f"  [{kind}] {len(cases)} archives, e.g. {where}: {shown(detail)[:160]}")
                for tool, how in readings:
                    print(f"      {tool} {how}")
        if args.keep:
            os.makedirs(args.keep, exist_ok=True)
            for cases in failed.values():
                for index, _, _ in cases:
                    if index >= 0:
                        with open(os.path.join(args.keep, f"seed{args.seed}-{index}.zip"), "wb") as f:
                            f.write(zipgen.archive(args.seed, index)[2])
        print(f"\nReproduce one: {sys.argv[0]} --probe {args.probe} --seed {args.seed} --only INDEX --verbose")
        return 1
    print("\nNo accepted archive read otherwise by any tool.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
