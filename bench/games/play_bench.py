#!/usr/bin/env python3
"""The launcher's longest main-thread frames while it downloads and installs a big package, and
its CPU use while minimised with the (fake) game client running.

Usage: play_bench.py [BUILD_DIR] [PACKAGE_MIB]   (default build/release, 1024 MiB; run as root)
Runs itself in a loopback-only network namespace with the demo stack serving a package of the
demo client plus PACKAGE_MIB of random filler, under Xvfb with openbox and SDL's software
renderer. Signs in, presses Download, then Install, then Play.

The frame loop logs no frame times, so frames are measured from outside: perf records the main
thread's entries to and exits from poll, ppoll and clock_nanosleep, where the loop waits for its
next frame (poll with a timeout, then a plain sleep). A frame's work is the time from leaving such
a wait to entering the next one; zero-timeout polls and blocking X11 reads count as work. Prints
figures; asserts nothing. Everything it writes is under a temporary folder, removed at the end.
"""
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "window"))
import demo_session as d  # noqa: E402

WAIT_SYSCALLS = ("poll", "ppoll", "clock_nanosleep")
CPU_S = 10.0
INSTALL_LIMIT_S = 600


def demo_build(build, folder, filler_mib):
    """A build folder for DemoStack whose demo service serves the big package."""
    folder.mkdir()
    for name in ("tests", "dist", "dev_keys"):
        if (build / name).exists():
            (folder / name).symlink_to(build / name)
    demo = folder / "demo"
    service = demo / "service"
    (service / "v1").mkdir(parents=True)
    (demo / "background.png").symlink_to(build / "demo" / "background.png")
    (service / "v1" / "legal").symlink_to(build / "demo" / "service" / "v1" / "legal")
    font = next(line.split("=", 1)[1] for line in (build / "CMakeCache.txt").read_text().splitlines()
                if line.startswith("ORVIX_DEMO_CLIENT_FONT:"))
    subprocess.run([str(build / "tests" / "fixtures" / "package_builder" / "orvix-package-builder"), str(service),
                    "https://127.0.0.1:5101", "--encrypted",
                    "--client", str(build / "tests" / "fixtures" / "game_client" / "vantorel-client"),
                    "--file", "%s=assets/%s" % (font, os.path.basename(font)),
                    "--filler", "filler.bin", str(filler_mib << 20), "random"], check=True,
                   stdout=subprocess.DEVNULL)
    return folder


def wait_line_ending(service, suffix, limit):
    end = time.monotonic() + limit
    start = 0
    while time.monotonic() < end:
        line = service.wait_for(suffix, end - time.monotonic(), start)
        if line is None or line.endswith(suffix):
            return line
        start = service.lines.index(line, start) + 1
    return None


def download_and_install(x, launcher, win):
    """Presses Download, then Install, on the signed-in panel; returns the monotonic times of the
    first press, the end of the download and the end of the installation."""
    d.click(x, win, *d.ACTION)
    began = time.monotonic() - 0.3  # the click's pause
    if launcher.wait_for("downloaded and verified", INSTALL_LIMIT_S) is None:
        raise RuntimeError("the download did not finish")
    downloaded = time.monotonic()
    time.sleep(0.5)
    d.click(x, win, *d.ACTION)
    if wait_line_ending(launcher, " installed", INSTALL_LIMIT_S) is None:
        raise RuntimeError("the installation did not finish")
    return began, downloaded, time.monotonic()


def minimised_while_playing(x, launcher, win, pid):
    """Presses Play on the installed game; with the launcher minimised and the client running,
    returns the window's WM_STATE and the CPU share of each of the launcher's threads over
    CPU_S (see demo_session.thread_shares). The client is stopped at the end."""
    d.click(x, win, *d.ACTION)
    line = launcher.wait_for(" launched (pid ", 20)
    if line is None:
        raise RuntimeError("the game client did not start")
    client = int(line.rsplit("pid ", 1)[1].rstrip(")"))
    try:
        time.sleep(2)
        state = x.run(["xprop", "-id", win, "WM_STATE"]).stdout.split("window state:")[-1].split()[0]
        d.shot(x, "client-running")
        return state, d.thread_shares(pid, CPU_S)
    finally:
        os.kill(client, signal.SIGTERM)


def record_waits(tid, out):
    events = ",".join("syscalls:sys_%s_%s" % (edge, name) for name in WAIT_SYSCALLS for edge in ("enter", "exit"))
    return subprocess.Popen(["perf", "record", "-q", "-k", "CLOCK_MONOTONIC", "-e", events, "-t", str(tid), "-o", str(out)],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def frame_work_ms(data):
    """(work in ms, monotonic start) of each frame, from the recorded waits."""
    text = subprocess.run(["perf", "script", "-i", str(data), "-F", "time,event,trace"],
                          capture_output=True, text=True, check=True).stdout
    frames = []
    left = None  # when the thread last left a frame wait
    in_wait = False
    for line in text.splitlines():
        parts = line.split()
        if len(parts) < 2 or not parts[1].startswith("syscalls:"):
            continue
        at = float(parts[0].rstrip(":"))
        edge, name = parts[1].rstrip(":").split(":")[1].split("_", 2)[1:]
        if edge == "enter":
            if name == "clock_nanosleep" or not poll_without_wait(line):
                if left is not None:
                    frames.append(((at - left) * 1000, left))
                in_wait = True
        elif in_wait:
            left = at
            in_wait = False
    return frames


def poll_without_wait(line):
    """A poll that cannot wait (timeout 0) or waits for a blocking read (negative): frame work."""
    for field in ("timeout_msecs: ", "tsp: "):
        if field in line:
            value = line.split(field, 1)[1].split()[0].rstrip(",")
            if field == "tsp: ":
                return value in ("0x0", "0x00000000")
            number = int(value, 16)
            return number == 0 or number >= 1 << 31
    return False


def main():
    d.in_loopback_namespace()
    from xsession import XSession
    import demo_stack
    build = Path(sys.argv[1] if len(sys.argv) > 1 else d.ROOT / "build" / "release").resolve()
    filler_mib = int(sys.argv[2]) if len(sys.argv) > 2 else 1024
    with tempfile.TemporaryDirectory(dir="/var/tmp") as root, XSession() as x:
        root = Path(root)
        stack = demo_stack.DemoStack(demo_build(build, root / "build", filler_mib), root, echo=False)
        stack.start()
        launcher = None
        try:
            d.write_language(stack)
            launcher = demo_stack.Service("launcher", [str(build / "dist" / "orvix-launcher")], root / "launcher.log",
                                          env=x.env(**d.launcher_env(stack)))
            win = d.wait_window(x, launcher.process)
            time.sleep(1)
            d.enter_code(x, win, d.sign_in(x, stack, win), keep=False)
            time.sleep(3)
            # The window the launcher runs in after it re-executed its installed copy.
            pid = int(x.run(["xdotool", "getwindowpid", win]).stdout)
            d.shot(x, "panel-before-download")
            perf = record_waits(pid, root / "waits.data")
            time.sleep(1)
            began, downloaded, installed = download_and_install(x, launcher, win)
            time.sleep(1)
            perf.send_signal(signal.SIGINT)
            perf.wait(60)
            d.shot(x, "installed")
            frames = frame_work_ms(root / "waits.data")

            state, threads = minimised_while_playing(x, launcher, win, pid)
            minimised = sum(threads.values())
        finally:
            if launcher is not None:
                launcher.stop()
            stack.stop()
    def phase(at):
        return "download" if began <= at < downloaded else "install" if downloaded <= at < installed else "idle"

    frames.sort()
    work = [f for f, _ in frames]
    print("%d cores, load average %s" % (os.cpu_count(), " ".join(open("/proc/loadavg").read().split()[:3])))
    print("download of %d MiB: %.1f s, installation: %.1f s" % (filler_mib, downloaded - began, installed - downloaded))
    print("frames: %d, median work %.2f ms, 99th percentile %.2f ms, over 16 ms: %d"
          % (len(work), statistics.median(work), work[int(len(work) * 0.99)], sum(f > 16 for f in work)))
    print("longest: " + ", ".join("%.1f ms (%s, +%.1f s)" % (f, phase(at), at - began) for f, at in frames[-5:]))
    print("minimised (window state %s) with the game client running: %.2f %% of a core" % (state, minimised * 100))
    for name, share in sorted(threads.items(), key=lambda t: -t[1]):
        if share > 0:
            print("  thread %-28s %.2f %%" % (name, share * 100))


if __name__ == "__main__":
    main()
