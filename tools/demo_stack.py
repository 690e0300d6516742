#!/usr/bin/env python3
"""Runs the demo stack on loopback: the fake game server and the update and document service,
and then the launcher against them, as `scripts/run` and the whole-launcher road do.

usage: demo_stack.py [--build DIR] [--run-root DIR] [--fresh] [--services-only] [-- LAUNCHER_ARGS...]

--build      the build folder (default build/release): its fixtures, dist/ and demo/
--run-root   where run-data, run-config and run-state live (default: the build folder's parent)
--fresh      empty run-data, run-config and run-state first
--services-only  start the two services and wait for Ctrl-C

The game server listens on 127.0.0.1:5100 with the demo accounts, keeps its state in
run-state/game-server.json and prints each e-mailed code; the service serves demo/service on
127.0.0.1:5101. The launcher gets XDG_DATA_HOME=run-data, XDG_CONFIG_HOME=run-config and no
session bus, so a kept session goes to the 0600 file in run-config, never to the user's keyring.
On the launcher's exit, or on Ctrl-C, both services are stopped by pid (SIGTERM, then SIGKILL
after 5 s) and the launcher's status is returned. Python standard library only.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
GAME_SERVER_ADDRESS = "127.0.0.1:5100"
SERVICE_ADDRESS = "127.0.0.1:5101"
START_LIMIT_S = 10.0
STOP_LIMIT_S = 5.0


class StackError(Exception):
    """The stack could not be started; the message says which part and why."""


class Service:
    """One fixture server: its process, its standard input, and its output kept line by line
    (and copied to a log file, and to the terminal when `echo`)."""

    def __init__(self, name, argv, log_path, echo=False, env=None):
        self.name = name
        self.lines = []
        self._changed = threading.Condition()
        self._log = open(log_path, "a", encoding="utf-8", errors="replace")
        self._echo = echo
        # A session of its own: the terminal's Ctrl-C goes to the launcher and to us, and the
        # services are stopped by pid in order.
        self.process = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        text=True, bufsize=1, start_new_session=True, env=env)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for line in self.process.stdout:
            line = line.rstrip("\n")
            self._log.write(line + "\n")
            self._log.flush()
            if self._echo:
                print(f"[{self.name}] {line}", flush=True)
            with self._changed:
                self.lines.append(line)
                self._changed.notify_all()
        with self._changed:
            self._changed.notify_all()

    def wait_for(self, text, timeout, start=0):
        """The first line from index `start` on that contains `text`, or None after `timeout` s."""
        end = time.monotonic() + timeout
        with self._changed:
            while True:
                for line in self.lines[start:]:
                    if text in line:
                        return line
                left = end - time.monotonic()
                if left <= 0 or (self.process.poll() is not None and not self._reader.is_alive()):
                    return None
                self._changed.wait(min(left, 0.2))

    def command(self, line):
        """Writes one command line to the service's standard input."""
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def stop(self):
        """SIGTERM, then SIGKILL after 5 s; returns the exit status."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(STOP_LIMIT_S)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self._reader.join(STOP_LIMIT_S)
        self._log.close()
        for pipe in (self.process.stdin, self.process.stdout):
            try:
                pipe.close()
            except OSError:
                pass
        return self.process.returncode


class DemoStack:
    """The two services of the demo with the folders of one run."""

    def __init__(self, build_dir, run_root, echo=True, env=None, service_root=None):
        self.build = Path(build_dir).resolve()
        # What the service serves: the build's demo/service, or a folder a test made.
        self.service_root = Path(service_root).resolve() if service_root else self.build / "demo" / "service"
        self.run_root = Path(run_root).resolve()
        self.data = self.run_root / "run-data"
        self.config = self.run_root / "run-config"
        self.state = self.run_root / "run-state"
        self.echo = echo
        self.env = dict(os.environ if env is None else env)
        self.game_server = None
        self.service = None

    def empty_folders(self):
        for folder in (self.data, self.config, self.state):
            shutil.rmtree(folder, ignore_errors=True)

    def start(self):
        for folder in (self.data, self.config, self.state):
            folder.mkdir(parents=True, exist_ok=True)
        fixtures = self.build / "tests" / "fixtures"
        for needed in (fixtures / "game_server" / "orvix-game-server", fixtures / "https_service" / "orvix-https-service",
                       self.service_root / "v1" / "updates" / "manifest", self.build / "demo" / "background.png"):
            if not needed.exists():
                raise StackError(f"{needed} is missing: build the dev configuration first")
        self.game_server = self._game_server(with_state=True)
        self.service = Service("service", [
            str(fixtures / "https_service" / "orvix-https-service"), "--listen", SERVICE_ADDRESS,
            "--root", str(self.service_root),
        ], self.state / "https-service.log", env=self.env)
        self._wait_listening(self.game_server, self.service)

    def _game_server(self, with_state):
        argv = [str(self.build / "tests" / "fixtures" / "game_server" / "orvix-game-server"),
                "--listen", GAME_SERVER_ADDRESS, "--accounts", str(ROOT / "tests" / "fixtures" / "demo" / "accounts"),
                "--background", str(self.build / "demo" / "background.png")]
        if with_state:
            argv += ["--state", str(self.state / "game-server.json")]
        return Service("game server", argv, self.state / "game-server.log", echo=self.echo, env=self.env)

    def _wait_listening(self, *services):
        end = time.monotonic() + START_LIMIT_S
        for service in services:
            if service.wait_for("listening on", max(end - time.monotonic(), 0.0)) is None:
                output = "\n".join(service.lines[-5:])
                self.stop()
                raise StackError(f"the {service.name} did not start within {START_LIMIT_S:.0f} s:\n{output}")

    def restart_game_server(self, with_state=True):
        """Stops the game server (SIGTERM, or SIGKILL if already killed) and starts it again, with
        its state file or, `with_state=False`, from the accounts file alone."""
        self.game_server.stop()
        self.game_server = self._game_server(with_state)
        self._wait_listening(self.game_server)

    def code_for(self, email, timeout=10.0, start=0):
        """The last code printed for `email` from line `start` on, waiting up to `timeout` s."""
        line = self.game_server.wait_for(f"code for {email}: ", timeout, start)
        return line.rsplit(" ", 1)[1] if line else None

    def launcher_env(self):
        env = dict(self.env)
        env.update({
            "XDG_DATA_HOME": str(self.data),
            "XDG_CONFIG_HOME": str(self.config),
            "DBUS_SESSION_BUS_ADDRESS": "disabled:",
        })
        return env

    def stop(self):
        for service in (self.game_server, self.service):
            if service is not None:
                service.stop()


def accounts_text():
    lines = []
    for line in (ROOT / "tests" / "fixtures" / "demo" / "accounts").read_text().splitlines():
        words = line.split()
        if not words or words[0].startswith("#"):
            continue
        notes = " ".join(w for w in words[5:] if not w.startswith("penalty="))
        lines.append(f"  {words[0]:<20} {words[1]:<18} {notes}")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=str(ROOT / "build" / "release"))
    parser.add_argument("--run-root", default=None)
    parser.add_argument("--fresh", action="store_true")
    parser.add_argument("--services-only", action="store_true")
    parser.add_argument("launcher_args", nargs="*")
    args = parser.parse_args()
    # SIGTERM and SIGHUP end the run like Ctrl-C, so the services never outlive it; unlike the
    # terminal's Ctrl-C they reach only us, so the launcher is passed a SIGTERM.
    forwarded = []

    def interrupted(signum, frame):
        forwarded.append(signum)
        raise KeyboardInterrupt

    signal.signal(signal.SIGTERM, interrupted)
    signal.signal(signal.SIGHUP, interrupted)
    stack = DemoStack(args.build, args.run_root or Path(args.build).resolve().parent)
    if args.fresh:
        stack.empty_folders()
    try:
        stack.start()
    except StackError as error:
        print(f"demo_stack: {error}", file=sys.stderr)
        return 1
    print("Demo accounts (e-mail, password):\n" + accounts_text() +
          "\nAny other address can register. Codes appear above as \"code for ADDRESS: CODE\" and in " +
          str(stack.state / "game-server.log"), flush=True)
    status = 0
    launcher = None
    try:
        if args.services_only:
            while True:
                time.sleep(3600)
        # A rebuilt launcher must be what runs: drop the copy the previous run installed.
        shutil.rmtree(stack.data / "Orvix" / "launcher", ignore_errors=True)
        launcher = subprocess.Popen([str(stack.build / "dist" / "orvix-launcher"), *args.launcher_args],
                                    env=stack.launcher_env())
        status = launcher.wait()
    except KeyboardInterrupt:
        if launcher is not None:
            if forwarded and launcher.poll() is None:
                launcher.send_signal(signal.SIGTERM)
            try:
                status = launcher.wait(STOP_LIMIT_S)
            except subprocess.TimeoutExpired:
                launcher.terminate()
                status = launcher.wait()
        else:
            status = 130
    finally:
        stack.stop()
    return status if status >= 0 else 128 - status


if __name__ == "__main__":
    sys.exit(main())
