"""The packaged daemon at work under Wine, for the end-to-end checks (send_switch.py, owner_quiet.py,
owner_key.py).

Runs inside a Wine session (scripts/wine-run). The mock chat service, the test chat client and
the packaged daemon (dist/Quelora, copied to a work folder) are started once. The client holds
two conversations: TARGET (whitelisted, open) and OTHER (not whitelisted); its transcript and
timeline (performance-counter milliseconds) tell what the daemon did to it. The client draws the
real client's measured look (tests/fixtures/skins/skins.json): 3.9 light at 100 % unless the
caller names another skin, scale or box behaviour (add_look_arguments, client_look).
The package is dist/Quelora unless QUELORA_DIST names another folder.
"""

import json
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
TARGET = "张三"
OTHER = "李四"
DIST = Path(os.environ.get("QUELORA_DIST") or REPO / "dist" / "Quelora")


def winpath(path):
    """The Windows name of a Linux path. Every Wine prefix maps drive Z: to the file system's
    root, so the name is computed here: a `winepath` process at this point once failed on a
    fresh machine while the previous program's Wine server was shutting down."""
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


SKINS = ("v39_light", "v4_dark", "v4_light")


def add_look_arguments(parser):
    """The test client's look and box behaviour as command-line options of a check."""
    parser.add_argument("--skin", choices=SKINS, default="v39_light", help="the client's measured skin")
    parser.add_argument("--scale", type=float, default=1.0, help="the client's display scale (1 = 100 %%)")
    parser.add_argument("--draft", choices=("kept", "per-conversation"), default="kept",
                        help="the input box across a switch: kept (focus and text stay) or per conversation")


def client_look(args):
    """The test client's flags for the options of add_look_arguments."""
    return ["--skin", args.skin, "--scale", str(args.scale), "--draft", args.draft]


class Session:
    """The mock chat service, the test chat client and the packaged daemon, started once."""

    def __init__(self, work, build=REPO / "build" / "windows", look=(), settings=None):
        self.work = work
        self.build = Path(build)
        self.look = list(look)
        self.settings = dict(settings or {})
        self.processes = []
        shutil.rmtree(work, ignore_errors=True)
        work.mkdir(parents=True)
        self.app = work / "Quelora"
        shutil.copytree(DIST, self.app)
        self.inbox = work / "inbox.txt"
        self.transcript = work / "transcript.txt"
        self.timeline = work / "timeline.txt"
        self.log = self.app / "quelora_bot_dev.log"
        self.log_offset = 0
        self.timeline_offset = 0

    def start(self):
        base = self.start_mock_service()
        self.write_settings(base)
        scenario = self.work / "scenario.txt"
        scenario.write_text(
            f"contact {TARGET}\ncontact {OTHER}\nout {TARGET}: 周末见\nin {OTHER}: 明天的会改到下午\nopen {TARGET}\n",
            encoding="utf-8")
        self.spawn([
            "wine", str(self.test_program("Weixin")), "--scenario", winpath(scenario), "--inbox",
            winpath(self.inbox), "--transcript", winpath(self.transcript), "--timeline", winpath(self.timeline),
            "--pos", "40,40", "--size", "1100x750", "--keep-on-top", *self.look])
        wait_for(lambda: self.transcript.exists() and "ready" in self.transcript.read_text(encoding="utf-8"), 30,
                 "client ready")
        self.spawn(["wine", "./quelora_ai_bot_dev.exe"], cwd=self.app)
        wait_for(lambda: self.log.exists() and self.log.stat().st_size > 0, 60, "daemon log")

    def test_program(self, name):
        return self.build / "tests" / "wine" / f"{name}.exe"

    def spawn(self, command, cwd=None):
        self.processes.append(subprocess.Popen(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))

    def start_mock_service(self):
        out = self.work / "mock.out"
        with open(out, "w") as sink:
            self.processes.append(subprocess.Popen([sys.executable, str(REPO / "scripts" / "mock_chat_service.py")],
                                                   stdout=sink, stderr=subprocess.DEVNULL))
        wait_for(lambda: out.read_text().startswith("listening "), 10, "mock service")
        return out.read_text().split()[1] + "/v1"

    def write_settings(self, base):
        settings = {
            "ai_engine": "openai_api",
            "openai_api": {"api_key": "test-key", "api_base": base, "model": "deepseek-chat", "temperature": 0.7},
            "system_prompt": "用主人自己的口吻简短回复。",
            "include_prefix": False,
            "whitelist_mode": True,
            "whitelist": [TARGET],
            "reply_delay_seconds": 0.0,
            "check_interval_seconds": 1.0,
            "auto_focus_wechat": False,
            **self.settings,
        }
        text = json.dumps(settings, ensure_ascii=False, indent=4).replace("\n", "\r\n")
        (self.app / "quelora_config_dev.json").write_text(text, encoding="utf-8", newline="")

    def drop(self, commands):
        """Writes inbox commands; the client takes them within about 10 ms."""
        staging = self.work / "inbox.tmp"
        staging.write_text("\n".join(commands) + "\n", encoding="utf-8")
        os.replace(staging, self.inbox)

    def new_log_lines(self):
        data, self.log_offset = complete_lines_after(self.log, self.log_offset)
        return data.splitlines()

    def new_timeline(self):
        data, self.timeline_offset = complete_lines_after(self.timeline, self.timeline_offset)
        return timeline_events(data)

    def row_centre(self, name):
        """The screen point at the middle of `name`'s session row, from the client's last
        "rows" event; None when the row is not shown whole."""
        rows = [e for _, e in timeline_events(complete_lines_after(self.timeline, 0)[0]) if e[0] == "rows"]
        fields = rows[-1][1:] if rows else []
        for i in range(0, len(fields) - 2, 3):
            if fields[i] == name:
                return int(fields[i + 1]), int(fields[i + 2])
        return None

    def stop(self):
        for process in reversed(self.processes):
            process.terminate()
        for process in self.processes:
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()


class OwnerHand:
    """test_owner_hand.exe in the session: the owner's single keys and clicks on command, each
    reported on the client's timeline clock."""

    def __init__(self, session):
        self.session = session
        self.commands = session.work / "hand_commands.txt"
        self.report = session.work / "hand_report.txt"
        self.report_offset = 0
        session.spawn(["wine", str(session.test_program("test_owner_hand")), "--commands", winpath(self.commands),
                       "--report", winpath(self.report), "--timeline", winpath(session.timeline)])
        self.expect("ready", 60)

    def send(self, command):
        staging = self.session.work / "hand_commands.tmp"
        staging.write_text(command + "\n", encoding="utf-8")
        os.replace(staging, self.commands)

    def next_report(self, seconds):
        """The helper's next report line as fields, or None when none came within `seconds`."""
        deadline = time.monotonic() + seconds
        while True:
            data, offset = complete_lines_after(self.report, self.report_offset)
            if data:
                self.report_offset += len(data.splitlines(keepends=True)[0].encode("utf-8"))
                fields = data.splitlines()[0].split("\t")
                if fields[0] in ("refused", "bad-command"):
                    raise SystemExit(f"{Path(sys.argv[0]).stem}: the owner's hand reported {fields}")
                return fields
            if time.monotonic() > deadline:
                return None
            time.sleep(0.002)

    def expect(self, kind, seconds):
        fields = self.next_report(seconds)
        if fields is None or fields[0] != kind:
            raise SystemExit(f"{Path(sys.argv[0]).stem}: the owner's hand reported {fields}, not {kind}")
        return fields[1:]

    def arm_key(self, after_ms, wait_s):
        """F24 `after_ms` after the client's next pasting Ctrl+V; returns once the helper watches."""
        self.send(f"key-after-paste {after_ms:.3f} {wait_s:.1f}")
        self.expect("armed", 10)

    def click(self, x, y):
        """A click at x, y now; returns once it went in."""
        self.send(f"click {x} {y}")
        self.expect("click", 10)

    def arm_click(self, after_ms, wait_s, x, y):
        """A click at x, y `after_ms` after the client's next pasting Ctrl+V; returns once the
        helper watches. The helper reports "click", "no-paste", or "cancelled" after cancel()."""
        self.send(f"click-after-paste {after_ms:.3f} {wait_s:.1f} {x} {y}")
        self.expect("armed", 10)

    def cancel(self):
        self.send("cancel")

    def stop(self):
        self.send("quit")


def timeline_events(data):
    """(ms, fields) for each line of the client's timeline."""
    events = []
    for line in data.splitlines():
        fields = line.split("\t")
        events.append((float(fields[0]), fields[1:]))
    return events


def complete_lines_after(path, offset):
    """The whole lines a growing file gained after `offset`, and the offset past them."""
    if not path.exists():
        return "", offset
    with open(path, "rb") as f:
        f.seek(offset)
        data = f.read()
    end = data.rfind(b"\n") + 1
    return data[:end].decode("utf-8", "replace"), offset + end


def wait_for(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise SystemExit(f"{Path(sys.argv[0]).stem}: no {what} within {seconds} s")
        time.sleep(0.05)
