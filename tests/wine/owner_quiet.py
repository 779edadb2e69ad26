#!/usr/bin/env python3
"""The owner is busy at the mouse while the packaged daemon wants to send: the send waits.

Runs inside a Wine session (scripts/test-wine runs it). A helper process (test_owner_input.exe)
injects input with SendInput, as a hand on the mouse, from before a new message from the
target arrives until a while after the daemon logged that its reply waits for the owner; the
owner-quiet time is left at its default. Then the client's transcript must hold exactly one
send, in the target's conversation, and its timeline must show every click, key and send of
the daemon after the helper's last input. Exit status 1 when any of that fails.

  owner_quiet.py [--build DIR] [--work DIR] [--skin NAME] [--scale S] [--draft kept|per-conversation]
"""

import argparse
import sys
import time
from pathlib import Path

from daemon_session import REPO, TARGET, Session, add_look_arguments, client_look, wait_for, winpath

WAIT_LINE = "⏳ [等待主人空闲]"
SEND_LINE = "📤"
# Lines after which the send is over: verified, failed, or refused by the fuse. A send the owner
# held up past the longest wait is kept, and a later cycle ends it with one of these.
OUTCOMES = ("✅", "❌", "❓", "回复可能误发到【", "[主人接管]", "[安全熔断]")
REPLY_TIMEOUT = 120.0  # a new message -> the daemon's wait line (OCR passes under Wine take seconds)
OUTCOME_TIMEOUT = 90.0  # the input stopped -> the send's outcome
# How long the owner keeps working after the daemon began to wait: well inside the daemon's
# longest wait (20 s by default), so the send must still be waiting when the input stops.
BUSY_AFTER_WAIT = 3.0
# After the outcome, a few of the daemon's cycles (1 s apart) in which a second send would show.
SETTLE = 4.0


def report_fields(path, kind):
    """The fields of the helper's report line `kind`, or None while it is not written."""
    if not path.exists():
        return None
    for line in path.read_text(encoding="utf-8").splitlines():
        fields = line.split("\t")
        if fields[0] == "refused":
            raise SystemExit("owner-quiet: the system refused the helper's injected input")
        if fields[0] == kind:
            return fields[1:]
    return None


def lines_with(lines, mark):
    return [i for i, line in enumerate(lines) if mark in line]


def run_check(session):
    """The checks as (passed, what, detail on failure)."""
    report = session.work / "owner_input.txt"
    stop = session.work / "owner_input.stop"
    session.new_log_lines()
    session.new_timeline()
    transcript_before = session.transcript.read_text(encoding="utf-8").splitlines()
    session.spawn(["wine", str(session.test_program("test_owner_input")), "--until", winpath(stop), "--report",
                   winpath(report)])
    wait_for(lambda: report_fields(report, "started") is not None, 60, "input from the helper")
    session.drop(["clear-input", f"open {TARGET}", f"in {TARGET}: 你在吗？收到请回复"])

    lines = []

    def seen(marks):
        lines.extend(session.new_log_lines())
        return any(mark in line for line in lines for mark in marks)

    wait_for(lambda: seen((WAIT_LINE, SEND_LINE)), REPLY_TIMEOUT, "wait or send line from the daemon")
    time.sleep(BUSY_AFTER_WAIT)
    stop.write_text("stop\n", encoding="utf-8")
    wait_for(lambda: report_fields(report, "stopped") is not None, 30, "end of the helper's input")
    last_input_ms, moves = report_fields(report, "stopped")
    last_input_ms = float(last_input_ms)
    wait_for(lambda: seen(OUTCOMES), OUTCOME_TIMEOUT, "outcome of the send")
    time.sleep(SETTLE)
    lines.extend(session.new_log_lines())
    events = session.new_timeline()
    sends = session.transcript.read_text(encoding="utf-8").splitlines()[len(transcript_before):]
    sends = [line.split("\t") for line in sends if line.startswith("sent\t")]

    print(f"owner-quiet: the helper injected {moves} moves; the daemon's lines on the message:")
    for line in lines[min(lines_with(lines, TARGET), default=0):]:
        print(f"  {line}")
    actions = [(t, event) for t, event in events if event[0] in ("click", "key", "sent")]
    for t, event in actions:
        print(f"  client {' '.join(event[:3])} at {t - last_input_ms:+.1f} ms from the owner's last input")

    waits = lines_with(lines, WAIT_LINE)
    sending = lines_with(lines, SEND_LINE)
    sent_times = [t for t, event in actions if event[0] == "sent"]
    early = [event for t, event in actions if t <= last_input_ms]
    return [
        (bool(waits) and f"回复【{TARGET}】" in lines[waits[0]] and (not sending or waits[0] < sending[0]),
         f"the reply to {TARGET} waits for the owner before its send begins", "no wait line before the 📤 line"),
        (len(sends) == 1 and sends[0][1] == TARGET, f"the transcript shows one send, to {TARGET}", str(sends)),
        (bool(sent_times) and not early, "every click, key and send of the daemon comes after the owner's last input",
         f"sends at {sent_times}, early: {early}"),
    ]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", type=Path, default=REPO / "build" / "windows")
    parser.add_argument("--work", type=Path, default=REPO / "build" / "owner-quiet")
    add_look_arguments(parser)
    args = parser.parse_args()

    session = Session(args.work, args.build, client_look(args))
    try:
        session.start()
        checks = run_check(session)
    finally:
        session.stop()
    for passed, what, detail in checks:
        print(f"ok    {what}" if passed else f"FAIL  {what}: {detail}")
    failed = sum(1 for passed, _, _ in checks if not passed)
    print(f"owner_quiet: {len(checks) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
