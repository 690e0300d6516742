"""What the whole-launcher benchmarks share: a loopback-only network namespace, the demo stack
(tools/demo_stack.py) under Xvfb with openbox, CPU time read from /proc, and the clicks at the
1280x720 window's English layout. Figures only; nothing here asserts."""
import os
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
sys.path.insert(0, str(ROOT / "tools"))
from xsession import software_rendering_env  # noqa: E402,F401
from window_bench import cpu_seconds, focus_other  # noqa: E402,F401

# Window coordinates: the e-mail form's fields, the sidebar and the library's action button.
FIELD_X = 178
EMAIL_Y = 322
PASSWORD_Y = 406
SUBMIT_Y = 499
QUICK_ACCESS_Y = 343
FIRST_CELL = (52, 324)
KEEP_BOX = (41, 517)
CODE_SUBMIT_Y = 468
ACTION = (1175, 627)
DEMO_EMAIL = "demo@gmail.com"
DEMO_PASSWORD = "Lantern-Quiet-93"


def in_loopback_namespace():
    """Re-runs this script in a network namespace of its own with only loopback up (the demo
    services listen on fixed addresses); returns in the child."""
    if os.environ.get("ORVIX_BENCH_NETNS") == "1":
        return
    os.environ["ORVIX_BENCH_NETNS"] = "1"
    script = "ip link set lo up && exec \"$0\" \"$@\""
    os.execvp("unshare", ["unshare", "-n", "sh", "-c", script, sys.executable, *sys.argv])


def launcher_env(stack, extra=None):
    env = software_rendering_env()
    env.update(stack.launcher_env())
    env.update(extra or {})
    return env


def write_language(stack):
    """A saved language: no first-run picker over the form."""
    folder = stack.config / "Orvix"
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "language").write_text("en")


def wait_window(x, proc, limit=20.0):
    start = time.monotonic()
    while time.monotonic() - start < limit:
        out = x.run(["xdotool", "search", "--onlyvisible", "--name", "Orvix Launcher"]).stdout.split()
        if out:
            return out[0]
        if proc.poll() is not None:
            break
    raise RuntimeError("the launcher's window did not appear")


def click(x, win, wx, wy):
    x.run(["xdotool", "mousemove", "--window", win, str(int(wx)), str(int(wy)), "click", "1"])
    time.sleep(0.3)


def type_text(x, text):
    x.run(["xdotool", "type", "--delay", "30", text], timeout=30)


def cpu_share(pid, seconds):
    """CPU time per wall second of `pid` over `seconds`."""
    c0 = cpu_seconds(pid)
    time.sleep(seconds)
    return (cpu_seconds(pid) - c0) / seconds


def thread_shares(pid, seconds):
    """CPU time per wall second of each thread of `pid` over `seconds`, by "name (tid)"."""
    def sample():
        times = {}
        for tid in os.listdir("/proc/%d/task" % pid):
            try:
                with open("/proc/%d/task/%s/comm" % (pid, tid)) as f:
                    name = f.read().strip()
                with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except FileNotFoundError:
                continue
            times["%s (%s)" % (name, tid)] = int(fields[11]) + int(fields[12])
        return times
    before = sample()
    time.sleep(seconds)
    after = sample()
    ticks = os.sysconf("SC_CLK_TCK")
    return {k: (v - before.get(k, 0)) / ticks / seconds for k, v in after.items()}


def sign_in(x, stack, win, keep=True):
    """Password, then the e-mailed code on the code form; keep-session ticked when `keep`."""
    start = len(stack.game_server.lines)
    x.run(["xdotool", "windowactivate", "--sync", win])
    click(x, win, FIELD_X, EMAIL_Y)
    type_text(x, DEMO_EMAIL)
    click(x, win, FIELD_X, PASSWORD_Y)
    type_text(x, DEMO_PASSWORD)
    click(x, win, FIELD_X, SUBMIT_Y)
    code = stack.code_for(DEMO_EMAIL, 20, start)
    if code is None:
        shot(x, "no-code")
        raise RuntimeError("no code was e-mailed")
    time.sleep(1)
    return code


def enter_code(x, win, code, keep=True):
    click(x, win, *FIRST_CELL)
    type_text(x, code)
    if keep:
        click(x, win, *KEEP_BOX)
    click(x, win, FIELD_X, CODE_SUBMIT_Y)


def shot(x, name):
    """A screenshot to look at, when ORVIX_BENCH_SHOTS names a folder."""
    folder = os.environ.get("ORVIX_BENCH_SHOTS")
    if folder:
        x.run(["import", "-window", "root", os.path.join(folder, name + ".png")])


def stop(proc):
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(15)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
