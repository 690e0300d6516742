#!/usr/bin/env python3
"""Idle CPU of the launcher on the sign-in screens against the bare SDL2 program, and the time
from exec to the first frame with a saved session (quick access) and without one.

Usage: signin_bench.py [BUILD_DIR] [RUNS]   (default build/release, 5 runs; run as root)
Runs itself in a loopback-only network namespace with the demo stack, Xvfb with openbox and
SDL's software renderer. Idle CPU is CPU time per wall second over 5 s, focused and with another
window focused, on the e-mail form, the code form, the signed-in panel and the terms dialog. The
start time runs from exec of the installed copy until its window is mapped (it is shown right
after its first presented frame), median of RUNS. Prints figures; asserts nothing.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demo_session as d  # noqa: E402
import window_bench  # noqa: E402

IDLE_S = 10.0
SIGN_UP_LINK = (178, 585)
REGISTER_SUBMIT_Y = 392


def idle_pair(x, pid, win, name):
    """(name, focused, unfocused CPU share) of `pid` with its window `win` shown."""
    x.run(["xdotool", "windowactivate", "--sync", win])
    x.run(["xdotool", "mousemove", "900", "100"])  # the pointer over nothing that reacts
    time.sleep(1.5)
    d.shot(x, name.replace(" ", "-"))
    focused = d.cpu_share(pid, IDLE_S)
    other = d.focus_other(x)
    try:
        unfocused = d.cpu_share(pid, IDLE_S)
    finally:
        other.kill()
        other.wait()
    return name, focused, unfocused


def open_terms_dialog(x, win):
    """From the e-mail form: the sign-up link, a new address, then the terms dialog it opens."""
    d.click(x, win, *SIGN_UP_LINK)
    d.click(x, win, d.FIELD_X, d.EMAIL_Y)
    d.type_text(x, "newcomer@gmail.com")
    d.click(x, win, d.FIELD_X, REGISTER_SUBMIT_Y)
    time.sleep(2)  # the texts fetched and shown


def kept_session(stack):
    """The demo account's kept session file (no keyring in the benchmarks), once a sign-in kept it."""
    session = stack.config / "orvix-launcher" / "session-vantorel.json"
    if not session.exists():
        raise RuntimeError("no session was kept")
    return session


def start(x, argv, env, stopwatch):
    """Starts `argv`: (process, window, seconds from exec to the window being viewable)."""
    proc, took, win = window_bench.start_seen(x, argv, env, stopwatch, stdout=subprocess.DEVNULL,
                                              stderr=subprocess.DEVNULL)
    return proc, win, took


def main():
    d.in_loopback_namespace()
    from xsession import XSession
    import demo_stack
    build = Path(sys.argv[1] if len(sys.argv) > 1 else d.ROOT / "build" / "release").resolve()
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    stopwatch = str(build / "bench" / "window" / "bench_window_seen")
    rows = []
    with tempfile.TemporaryDirectory() as root, XSession() as x:
        stack = demo_stack.DemoStack(build, root, echo=False)
        stack.start()
        try:
            d.write_language(stack)
            env = d.launcher_env(stack)
            proc, win, _ = start(x, [str(build / "bench" / "window" / "bench_sdl_minimal")], env, stopwatch)
            rows.append(idle_pair(x, proc.pid, win, "bare SDL2 program"))
            d.stop(proc)

            # The build folder's copy installs itself into the data folder first.
            proc, win, _ = start(x, [str(build / "dist" / "orvix-launcher")], env, stopwatch)
            time.sleep(1)
            rows.append(idle_pair(x, proc.pid, win, "e-mail form"))
            code = d.sign_in(x, stack, win)
            rows.append(idle_pair(x, proc.pid, win, "code form"))
            x.run(["xdotool", "windowactivate", "--sync", win])
            d.enter_code(x, win, code)
            time.sleep(2)
            rows.append(idle_pair(x, proc.pid, win, "signed-in panel"))
            d.stop(proc)

            installed = [str(stack.data / "Orvix" / "launcher" / "orvix-launcher")]
            session = kept_session(stack)
            kept = session.read_bytes()
            starts = {"saved session": [], "no session": []}
            # Alternated, so that a warming cache or a change in the machine's load favours neither.
            for _ in range(runs):
                for name, times in starts.items():
                    if name == "saved session":
                        session.write_bytes(kept)
                        session.chmod(0o600)
                    elif session.exists():
                        session.unlink()
                    proc, win, took = start(x, installed, env, stopwatch)
                    times.append(took)
                    if len(times) == 1:
                        time.sleep(1)
                        d.shot(x, "start-" + name.replace(" ", "-"))
                    d.stop(proc)

            proc, win, _ = start(x, installed, env, stopwatch)
            time.sleep(1)
            open_terms_dialog(x, win)
            rows.append(idle_pair(x, proc.pid, win, "terms dialog"))
            d.stop(proc)
        finally:
            stack.stop()
    print("%d cores, load average %s" % (os.cpu_count(), " ".join(open("/proc/loadavg").read().split()[:3])))
    print("%-20s %12s %12s" % ("idle CPU (% core)", "focused", "unfocused"))
    for name, focused, unfocused in rows:
        print("%-20s %12.2f %12.2f" % (name, focused * 100, unfocused * 100))
    for name, times in starts.items():
        print("exec to first frame, %s: median %.0f ms, min %.0f ms, max %.0f ms (%d runs)"
              % (name, statistics.median(times) * 1000, min(times) * 1000, max(times) * 1000, runs))


if __name__ == "__main__":
    main()
