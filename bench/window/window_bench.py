#!/usr/bin/env python3
"""Start-up and idle figures of the launcher against a bare SDL2 program with the same window.

Usage: window_bench.py LAUNCHER SDL_MINIMAL [RUNS]
Reports, under Xvfb with openbox and SDL's software renderer, for the bare program, the installed
launcher (as its desktop entry starts it) and the launcher started from the build folder (which
re-executes the installed copy): time from exec until the window is mapped (it is shown right after its first presented frame), peak resident memory, and CPU
time per second while idle with and without focus. Prints figures; asserts nothing.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests", "e2e"))
from xsession import XSession, software_rendering_env  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def peak_rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def focus_other(x, settle=0.5):
    """Opens a small other window and focuses it; returns its process."""
    other = subprocess.Popen(["xmessage", "-geometry", "200x100+0+0", "other window"], env=x.env(),
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1)
    owin = x.run(["xdotool", "search", "--name", "xmessage"]).stdout.split()
    if owin:
        x.run(["xdotool", "windowactivate", "--sync", owin[0]])
    time.sleep(settle)
    return other


def stopwatch_for(program):
    """The window stopwatch built beside `program` (a path in the build's bench/window)."""
    return os.path.join(os.path.dirname(program), "bench_window_seen")


def start_seen(x, argv, env, stopwatch, limit=20, **popen):
    """Starts `argv`; returns (process, seconds from its exec to its window being viewable, window
    id). The stopwatch watches from one connection before the start: polling with xdotool costs a
    process start and a connection a look (over 100 ms on a slow machine), which is more than the
    time measured."""
    watch = subprocess.Popen([stopwatch, "Orvix Launcher", str(limit)], env=x.env(), stdout=subprocess.PIPE,
                             text=True)
    try:
        if watch.stdout.readline().strip() != "ready":
            raise RuntimeError("the window stopwatch did not start")
        start = time.monotonic()
        proc = subprocess.Popen(argv, env=x.env(**env), **popen)
        seen = watch.stdout.readline().split()
    finally:
        watch.kill()
        watch.wait()
    if len(seen) != 2:
        proc.kill()
        proc.wait()
        raise RuntimeError("no window")
    return proc, float(seen[0]) - start, seen[1]


def measure(x, argv, env, idle_seconds, stopwatch, on_shown=None):
    """(exec to window in s, peak RSS in KiB, focused and unfocused CPU share); `on_shown` runs
    once the window is shown and focused, while the program still runs (a screenshot, say)."""
    proc, to_window, win = start_seen(x, argv, env, stopwatch, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        x.run(["xdotool", "windowactivate", "--sync", win])
        time.sleep(1)
        if on_shown:
            on_shown()
        c0 = cpu_seconds(proc.pid)
        time.sleep(idle_seconds)
        focused = (cpu_seconds(proc.pid) - c0) / idle_seconds
        other = focus_other(x, settle=1)
        c0 = cpu_seconds(proc.pid)
        time.sleep(idle_seconds)
        unfocused = (cpu_seconds(proc.pid) - c0) / idle_seconds
        other.kill()
        other.wait()
        return to_window, peak_rss_kib(proc.pid), focused, unfocused
    finally:
        proc.terminate()
        proc.wait(10)


def main():
    launcher, minimal = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    with tempfile.TemporaryDirectory() as home, XSession() as x:
        env = software_rendering_env()
        env.update(HOME=home, XDG_DATA_HOME=os.path.join(home, "data"), XDG_CONFIG_HOME=os.path.join(home, "config"))
        # The first start from the build folder installs the launcher into the data folder. After
        # that, a start from the build folder refreshes nothing but still re-executes the installed
        # copy, while the desktop entry starts the installed copy directly.
        installed = os.path.join(home, "data", "Orvix", "launcher", os.path.basename(launcher))
        stopwatch = stopwatch_for(minimal)
        measure(x, [launcher], env, 0.2, stopwatch)
        programs = [("sdl-minimal", [minimal])]
        if os.path.exists(installed):  # another program (the widget scene) installs nothing
            programs.append(("installed", [installed]))
        programs.append(("from-build", [launcher]))
        for name, argv in programs:
            rows = [measure(x, argv, env, 5 if i == 0 else 0.2, stopwatch) for i in range(runs)]
            t = statistics.median(r[0] for r in rows) * 1000
            rss = max(r[1] for r in rows) / 1024
            print("%-12s start-to-window %.0f ms (median of %d)  peak RSS %.1f MiB  idle CPU focused %.2f%%  "
                  "unfocused %.2f%%" % (name, t, runs, rss, rows[0][2] * 100, rows[0][3] * 100))


if __name__ == "__main__":
    main()
