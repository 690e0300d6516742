#!/usr/bin/env python3
"""One table of the launcher's figures against stock programs, measured in one run.

Usage: report.py [BUILD_DIR] [--runs N] [--package-mib MIB] [--scratch DIR] [--no-packages]
(default build/release, 5 runs, 1024 MiB, scratch folder /var/tmp; run as root)

Runs itself in a loopback-only network namespace with the demo stack, Xvfb with openbox and
SDL's software renderer, and measures with /proc, xdotool and the programs under bench/:
- against bench_sdl_minimal: exec of the installed copy to its first frame (the window is mapped
  right after it), median of N starts alternated with the bare program; peak resident memory
  (VmHWM, median of N) with the e-mail form in each of the six languages; CPU time per wall second
  over 10 s, focused and with another window focused, on the e-mail form, the code form (its
  countdown running), the signed-in panel, quick access and the terms dialog, and minimised while
  the game client runs (the bare program minimised by xdotool);
- while a package of the demo client and MIB of random filler downloads and installs: the frame
  loop's DEBUG line at exit (ORVIX_LOG=debug), against a run that signs in the same way and
  idles instead;
- packages_bench (download, digest, decryption, extraction) against curl -o, openssl dgst,
  openssl enc and unzip -q; its inputs (about 5 GiB) live in the scratch folder during the run.
Ratios are ours / theirs. Everything is removed at the end. Prints figures; asserts nothing.
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE / "window"))
sys.path.insert(0, str(HERE / "games"))
import demo_session as d  # noqa: E402
import play_bench  # noqa: E402
import signin_bench  # noqa: E402
import window_bench  # noqa: E402

FRAME_LINE = re.compile(r"Frame loop ended: (\d+) frames, first ([\d.]+) ms, then longest ([\d.]+) ms "
                        r"and (\d+) over 16 ms")
PACKAGE_LINES = {
    "download": re.compile(r"download 1 GiB from nginx: ours ([\d.]+) s, curl -o ([\d.]+) s"),
    "sha256": re.compile(r"sha256 1 GiB: ours ([\d.]+) s, openssl dgst ([\d.]+) s"),
    "decrypt": re.compile(r"decrypt 1 GiB: ours streaming ([\d.]+) s, openssl enc -chacha20 ([\d.]+) s"),
    "extract": re.compile(r"extract (\d+) MB in 2000 files: ours ([\d.]+) s, unzip -q ([\d.]+) s"),
}


def load_average():
    return " ".join(open("/proc/loadavg").read().split()[:3])


def set_language(stack, language):
    d.write_language(stack)
    (stack.config / "Orvix" / "language").write_text(language)


LANGUAGES = (("en", "English"), ("pt-BR", "Portuguese"), ("es", "Spanish"), ("fr", "French"), ("nl", "Dutch"),
             ("ja", "Japanese"))
MEMORY_AIM_MIB = 60
IDLE_STATES = ("e-mail form", "code form, countdown running", "signed-in panel", "quick access", "terms dialog")
IDLE_AIM_PERCENT = 2


def starts_and_memory(x, stack, env, minimal, installed, runs):
    """Per program: (exec-to-window times in s, peak RSS in KiB), alternated run by run; the
    launcher once per language."""
    programs = [("bare", minimal, "en")] + [(code, installed, code) for code, _ in LANGUAGES]
    figures = {name: ([], []) for name, _, _ in programs}
    stopwatch = window_bench.stopwatch_for(minimal[0])
    for i in range(runs):
        for name, argv, language in programs:
            set_language(stack, language)
            # The first start of each is photographed while it still runs.
            shoot = (lambda name=name: d.shot(x, "start-" + name)) if i == 0 else None
            took, rss, _, _ = window_bench.measure(x, argv, env, 0.2, stopwatch, shoot)
            figures[name][0].append(took)
            figures[name][1].append(rss)
    set_language(stack, "en")
    return figures


def start_launcher(x, program, env, log):
    """The installed copy with its output, once its window is shown: (service, window, pid)."""
    import demo_stack
    launcher = demo_stack.Service("launcher", [str(program)], log, env=x.env(**{**env, "ORVIX_LOG": "debug"}))
    win = d.wait_window(x, launcher.process)
    time.sleep(1)
    return launcher, win, window_pid(x, win)


def window_pid(x, win):
    return int(x.run(["xdotool", "getwindowpid", win]).stdout)


def signed_in_launcher(x, stack, program, env, log, idle=None, keep=False):
    """The installed copy, signed in as the demo account, with its output; the session kept when
    `keep`. With `idle` (a dict), the idle figures of the e-mail form and of the code form, its
    countdown running, are measured on the way and stored in it by state."""
    launcher, win, pid = start_launcher(x, program, env, log)
    if idle is not None:
        idle["e-mail form"] = signin_bench.idle_pair(x, pid, win, "e-mail form")[1:]
    code = d.sign_in(x, stack, win)
    if idle is not None:
        idle["code form, countdown running"] = signin_bench.idle_pair(x, pid, win, "code form")[1:]
        x.run(["xdotool", "windowactivate", "--sync", win])
    d.enter_code(x, win, code, keep=keep)
    time.sleep(3)
    return launcher, win, window_pid(x, win)


def bare_minimised(x, pid, win):
    """CPU share of the bare program minimised, as the launcher is while the game runs."""
    x.run(["xdotool", "windowminimize", "--sync", win])
    time.sleep(1)
    return d.cpu_share(pid, signin_bench.IDLE_S)


def frame_figures(launcher):
    """(frames, first ms, longest ms, count over 16 ms) from the stopped launcher's DEBUG line."""
    line = launcher.wait_for("Frame loop ended: ", 0)
    match = FRAME_LINE.search(line or "")
    if not match:
        raise RuntimeError("the launcher logged no frame statistics")
    return int(match[1]), float(match[2]), float(match[3]), int(match[4])


def packages(build, scratch):
    """packages_bench's (ours, theirs) seconds by section."""
    folder = scratch / "packages"
    out = subprocess.run([str(build / "bench" / "packages" / "packages_bench"), str(folder)],
                         capture_output=True, text=True).stdout
    found = {}
    for name, pattern in PACKAGE_LINES.items():
        match = pattern.search(out)
        if match:
            found[name] = tuple(float(v) for v in match.groups()[-2:])
    return found


def main():
    d.in_loopback_namespace()
    from xsession import XSession
    import demo_stack
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", nargs="?", default=str(d.ROOT / "build" / "release"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--package-mib", type=int, default=1024)
    parser.add_argument("--scratch", default="/var/tmp")
    parser.add_argument("--no-packages", action="store_true")
    args = parser.parse_args()
    build = Path(args.build).resolve()
    minimal = [str(build / "bench" / "window" / "bench_sdl_minimal")]
    load_before = load_average()
    began = time.monotonic()
    with tempfile.TemporaryDirectory(dir=args.scratch, prefix="orvix-report-") as root, XSession() as x:
        root = Path(root)
        stack = demo_stack.DemoStack(play_bench.demo_build(build, root / "build", args.package_mib), root, echo=False)
        stack.start()
        try:
            env = d.launcher_env(stack)
            installed = stack.data / "Orvix" / "launcher" / "orvix-launcher"
            set_language(stack, "en")
            window_bench.measure(x, [str(build / "dist" / "orvix-launcher")], env, 0.2,  # installs the copy
                                 window_bench.stopwatch_for(minimal[0]))
            starts = starts_and_memory(x, stack, env, minimal, [str(installed)], args.runs)

            proc, win, _ = signin_bench.start(x, minimal, env, window_bench.stopwatch_for(minimal[0]))
            bare_idle = signin_bench.idle_pair(x, proc.pid, win, "bare")[1:]
            bare_idle += (bare_minimised(x, proc.pid, win),)
            d.stop(proc)

            # Idle on the forms and signed in: the idle figures, and the frames of a run without a
            # download.
            idle = {}
            launcher, win, pid = signed_in_launcher(x, stack, installed, env, root / "idle.log", idle)
            try:
                idle["signed-in panel"] = signin_bench.idle_pair(x, pid, win, "signed-in panel")[1:]
            finally:
                launcher.stop()
            idle_frames = frame_figures(launcher)

            launcher, win, pid = start_launcher(x, installed, env, root / "terms.log")
            try:
                signin_bench.open_terms_dialog(x, win)
                idle["terms dialog"] = signin_bench.idle_pair(x, pid, win, "terms dialog")[1:]
            finally:
                launcher.stop()

            # Quick access: the start after a sign-in that kept its session.
            signed_in_launcher(x, stack, installed, env, root / "keep.log", keep=True)[0].stop()
            session = signin_bench.kept_session(stack)
            launcher, win, pid = start_launcher(x, installed, env, root / "quick.log")
            try:
                idle["quick access"] = signin_bench.idle_pair(x, pid, win, "quick access")[1:]
            finally:
                launcher.stop()
                session.unlink(missing_ok=True)

            launcher, win, pid = signed_in_launcher(x, stack, installed, env, root / "download.log")
            try:
                pressed, downloaded, done = play_bench.download_and_install(x, launcher, win)
                time.sleep(1)
                d.shot(x, "installed")
            finally:
                launcher.stop()
            download_frames = frame_figures(launcher)

            # Another start (the download run's frames are of the download alone): Play, then idle
            # minimised while the game client runs.
            launcher, win, pid = signed_in_launcher(x, stack, installed, env, root / "play.log")
            try:
                minimised = sum(play_bench.minimised_while_playing(x, launcher, win, pid)[1].values())
            finally:
                launcher.stop()
        finally:
            stack.stop()
        package_figures = {} if args.no_packages else packages(build, root)

    rows = []

    def row(name, ours, theirs, unit, fmt, aim=None, ok=None, ratio=True):
        value = "%.2f" % (ours / theirs) if ratio and theirs else "-"
        verdict = "" if ok is None else ("met" if ok else "MISSED")
        rows.append((name, (fmt % ours) + unit, (fmt % theirs) + unit if theirs is not None else "-", value,
                     aim or "", verdict))

    start_ratio = statistics.median(starts["en"][0]) / statistics.median(starts["bare"][0])
    row("start to first frame, installed copy", statistics.median(starts["en"][0]) * 1000,
        statistics.median(starts["bare"][0]) * 1000, " ms", "%.0f", "<= 1.5", start_ratio <= 1.5)
    for name, language in LANGUAGES:
        peak = statistics.median(starts[name][1]) / 1024
        row("peak RSS, e-mail form in " + language, peak, statistics.median(starts["bare"][1]) / 1024, " MiB", "%.1f",
            "< %d MiB" % MEMORY_AIM_MIB, peak < MEMORY_AIM_MIB)
    for state in IDLE_STATES:
        for i, focus in enumerate(("focused", "unfocused")):
            share = idle[state][i]
            row("idle CPU, %s, %s" % (state, focus), share * 100, bare_idle[i] * 100, " %", "%.2f",
                "< %d %%" % IDLE_AIM_PERCENT, share * 100 < IDLE_AIM_PERCENT)
    row("idle CPU, minimised while the game runs", minimised * 100, bare_idle[2] * 100, " %", "%.2f",
        "< %d %%" % IDLE_AIM_PERCENT, minimised * 100 < IDLE_AIM_PERCENT)
    mib = args.package_mib
    row("download+install %d MiB: frames" % mib, download_frames[0], idle_frames[0], "", "%d", ratio=False)
    row("  first frame (start-up, window hidden)", download_frames[1], idle_frames[1], " ms", "%.1f", ratio=False)
    row("  longest frame after the first", download_frames[2], idle_frames[2], " ms", "%.1f", ratio=False)
    row("  frames over 16 ms", download_frames[3], idle_frames[3], "", "%d", "none", download_frames[3] == 0,
        ratio=False)
    aims = {"download": ("download 1 GiB vs curl -o", 1.1), "sha256": ("SHA-256 1 GiB vs openssl dgst", 1.1),
            "decrypt": ("decrypt 1 GiB vs openssl enc -chacha20", 1.2),
            "extract": ("extract 2000 files vs unzip -q", 0.9)}
    for key, (name, aim) in aims.items():
        if key in package_figures:
            ours, theirs = package_figures[key]
            row(name, ours, theirs, " s", "%.2f", "<= %.1f" % aim, ours / theirs <= aim)
        elif not args.no_packages:
            rows.append((name, "failed", "-", "-", "<= %.1f" % aim, ""))

    print("Orvix launcher against stock programs: %d cores; load average %s before, %s after; %.0f s"
          % (os.cpu_count(), load_before, load_average(), time.monotonic() - began))
    print("(bare: bench_sdl_minimal; frame rows: the same sign-in, then idle instead of the download; "
          "%d starts each; the download took %.1f s, the installation %.1f s)"
          % (args.runs, downloaded - pressed, done - downloaded))
    header = ("figure", "ours", "theirs", "ratio", "aim", "")
    widths = [max(len(r[i]) for r in rows + [header]) for i in range(len(header))]
    for r in [header] + rows:
        print("  ".join(cell.ljust(w) if i == 0 else cell.rjust(w) for i, (cell, w) in enumerate(zip(r, widths))))


if __name__ == "__main__":
    main()
