#!/usr/bin/env python3
"""The packaged daemon names the client's states that Wine can show, once each, in its run log.

Runs inside a Wine session (scripts/test-wine runs it). The test client, set to send with
Ctrl+Enter, is minimised and restored, then closed to the tray (hidden) and shown again through
its inbox; the daemon must write the minimised and the hidden line once each and the found line
again after each. Then the target writes: the daemon's reply stays in the box after its Enter,
and the daemon must name the Ctrl+Enter setting once, with the client's setting to change, and
never say the reply was sent. (Display affinity and integrity levels are stubs under Wine: those
states are tested on the simulated desktop.)

  client_states.py [--build DIR] [--work DIR]
"""

import argparse
import sys
import time
from pathlib import Path

from daemon_session import REPO, TARGET, Session

FOUND = "已找到微信主窗口"
MINIMISED = "微信已最小化"
HIDDEN = "微信窗口已隐藏"
CTRL_ENTER = "微信可能设为 Ctrl+Enter 发送，请在微信 设置 → 快捷键 → 发送消息 中改为 Enter"
SENT = "✅"
STATE_TIMEOUT = 60.0
SEND_TIMEOUT = 180.0  # a new message -> OCR passes, the paste, Enter and the 3 s watch of the box


def wait_for_line(session, lines, text, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        lines += session.new_log_lines()
        if any(text in line for line in lines):
            return True
        time.sleep(0.2)
    return False


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", type=Path, default=REPO / "build" / "windows")
    parser.add_argument("--work", type=Path, default=REPO / "build" / "client-states")
    args = parser.parse_args()

    session = Session(args.work, args.build, ["--send-key", "ctrl-enter"], {"owner_takeover_minutes": 0})
    lines = []
    results = []
    try:
        session.start()
        results.append((wait_for_line(session, lines, FOUND, STATE_TIMEOUT), "the daemon finds the client"))
        for down, up, words in (("minimize", "restore", MINIMISED), ("hide", "show", HIDDEN)):
            session.drop([f"window {down}"])
            results.append((wait_for_line(session, lines, words, STATE_TIMEOUT), f"'{words}' after 'window {down}'"))
            time.sleep(3.0)  # a few cycles in the state: its line must not come again
            found_before = sum(FOUND in line for line in lines)
            session.drop([f"window {up}"])
            deadline = time.monotonic() + STATE_TIMEOUT
            while sum(FOUND in line for line in lines) == found_before and time.monotonic() < deadline:
                time.sleep(0.2)
                lines += session.new_log_lines()
            results.append((sum(FOUND in line for line in lines) > found_before, f"found again after 'window {up}'"))
        session.drop([f"open {TARGET}", f"in {TARGET}: 在吗，收到请回复"])
        results.append((wait_for_line(session, lines, CTRL_ENTER, SEND_TIMEOUT), "the Ctrl+Enter setting is named"))
        time.sleep(5.0)  # more cycles with the reply kept: the line must not come again
        lines += session.new_log_lines()
    finally:
        session.stop()

    for words in (MINIMISED, HIDDEN, CTRL_ENTER):
        count = sum(words in line for line in lines)
        results.append((count == 1, f"'{words}' written once (seen {count})"))
    results.append((not any(line.split("] ", 1)[-1].startswith(SENT) for line in lines), "no reply said to be sent"))
    for ok, what in results:
        print(f"{'PASS' if ok else 'FAIL'}  {what}", flush=True)
    if not all(ok for ok, _ in results):
        for line in lines[-25:]:
            print(f"     | {line}")
        return 1
    print("client_states: all passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
