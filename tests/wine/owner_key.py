#!/usr/bin/env python3
"""The owner presses a key while the packaged daemon sends: no Enter of ours follows it.

Runs inside a Wine session (scripts/test-wine runs it). A helper process (test_owner_hand.exe)
watches the test client's timeline and, at each delay (default 0.02, 0.05, 0.10 and 0.15 s)
after the daemon's Ctrl+V reached the client, injects one F24 press with SendInput: a key that
types nothing, which the client notes like our keys. Each delay gets its own send, started by
a new message from the target. A key the client received before our Enter must have withheld
that Enter: an Enter after the owner's key in the same send fails the run (exit 1). A key that
arrived after our Enter, or never reached the client, is reported, not failed.

The daemon tells its own keys from the owner's by the system's last-input time, which moves in
ticks: input within one tick of one of its keys counts as its own. A key that went in within
32 ms after the client saw our Ctrl's release (the paste's last key) may be taken for ours; an
Enter after such a key is reported and counted, and fails only with --exact. So is an Enter
the client got within 30 ms after the key: the daemon's last look at the last-input time comes a
few calls to the Wine server before its Enter, and on a loaded machine the key can go in between.
A run in which no key further from our keys reached the client inside a send tested nothing and
fails too.

Timing: the helper polls the timeline every millisecond and schedules the key on the Ctrl+V
line's own performance-counter time, sleeping to 2 ms before it and spinning the rest, and
reports when it read the line and when SendInput returned. Under Wine on the shared 2-core
machine (load average 6 to 7) it read the line 0.5 to 9 ms after the client's Ctrl+V and the key
went in 0.2 to 10 ms after its due time (24 keys); every key's figures are printed, and the
judgement uses the order the client saw, never the intended delay.

  owner_key.py [--build DIR] [--work DIR] [--delays S,S,...] [--rounds N] [--exact]
               [--skin NAME] [--scale S] [--draft kept|per-conversation]
"""

import argparse
import sys
import time
from pathlib import Path

from daemon_session import REPO, TARGET, OwnerHand, Session, add_look_arguments, client_look

SEND_LINE = "📤"
# Lines after which the daemon's send is over: verified, not sent, sent but unconfirmed, may have
# gone elsewhere, left to the owner who answered, or refused by the fuse.
OUTCOMES = ("✅", "❌", "❓", "回复可能误发到【", "[主人接管]", "[安全熔断]")
WITHHELD_LINE = "[主人正在操作]"
# The daemon takes input within one system tick (16 ms) of one of its own keys for its own, and
# under Wine the tick clock itself steps by up to 20 ms: a key this close after the paste's last
# key may be taken for ours, and an Enter after it is reported, not failed, unless --exact.
OWN_KEY_ALLOWANCE_MS = 32.0
# The daemon's last look at the last-input time and its Enter are a few calls to the Wine server
# apart, each of which can wait for a core on a loaded machine: a key the client got this close
# before our Enter may have gone in after that look. Reported, not failed, unless --exact.
LAST_LOOK_ALLOWANCE_MS = 30.0
FAULT = "ENTER AFTER THE OWNER'S KEY"
CLOSE = "Enter after the owner's key, close to our last key"
RACE = "Enter after the owner's key, close to our Enter"
WITHHELD = "Enter withheld"
SEND_TIMEOUT = 120.0  # a new message -> the daemon's Ctrl+V (OCR passes under Wine take seconds)
OUTCOME_TIMEOUT = 30.0
SETTLE = 0.5  # the send's last key and paint land in the timeline


def one_send(session, hand, number, delay):
    """One message from the target with the owner's key `delay` s after the paste. Returns the
    helper's report fields (None: no paste came), the client's events and the daemon's lines."""
    session.new_log_lines()
    session.new_timeline()
    hand.arm_key(delay * 1000.0, SEND_TIMEOUT)
    session.drop(["clear-input", f"open {TARGET}", f"in {TARGET}: 第{number}条消息，收到请回复"])
    lines = []
    report = hand.next_report(SEND_TIMEOUT + 10)
    if report is None or report[0] != "key":
        return None, session.new_timeline(), session.new_log_lines()
    deadline = time.monotonic() + OUTCOME_TIMEOUT
    while time.monotonic() < deadline:
        lines += session.new_log_lines()
        sending = [i for i, line in enumerate(lines) if SEND_LINE in line]
        if sending and any(mark in line for line in lines[sending[-1]:] for mark in OUTCOMES):
            break
        time.sleep(0.05)
    time.sleep(SETTLE)
    lines += session.new_log_lines()
    return [float(x) for x in report[1:]], session.new_timeline(), lines


def judge(report, events):
    """The owner's key against our Enter in the send whose paste the key followed."""
    paste_ms, seen_ms, due_ms, down_ms = report
    later_pastes = [t for t, e in events if e[:2] == ["key", "Ctrl+V"] and t > paste_ms]
    end = min(later_pastes, default=float("inf"))
    in_send = [(t, e) for t, e in events if paste_ms <= t < end]
    keys = [t for t, e in in_send if e[:2] == ["key", "F24"]]
    enters = [t for t, e in in_send if e[:2] == ["key", "Enter"]]
    ctrl_ups = [t for t, e in in_send if e[:2] == ["key", "Ctrl-up"]]
    result = {"seen_ms": round(seen_ms - paste_ms, 1), "late_ms": round(down_ms - due_ms, 1), "key_ms": None,
              "enter_ms": None, "after_own_ms": None, "before_enter_ms": None, "outcome": "key not received"}
    if enters:
        result["enter_ms"] = round(enters[0] - paste_ms, 1)
    # The key went in at least this long after our Ctrl's release: that release was sent before
    # the client saw it.
    if ctrl_ups:
        result["after_own_ms"] = round(down_ms - ctrl_ups[0], 1)
    if not keys:
        return result
    key = keys[0]
    result["key_ms"] = round(key - paste_ms, 1)
    later_enters = [t for t in enters if t > key]
    if later_enters:
        # Both seen by the client in the order they went in: the gap it saw is no wider than
        # the one between their injections, unless the client was slower to take the key.
        result["before_enter_ms"] = round(later_enters[0] - key, 1)
        if result["after_own_ms"] is not None and result["after_own_ms"] <= OWN_KEY_ALLOWANCE_MS:
            result["outcome"] = CLOSE
        elif result["before_enter_ms"] <= LAST_LOOK_ALLOWANCE_MS:
            result["outcome"] = RACE
        else:
            result["outcome"] = FAULT
    elif enters:
        result["outcome"] = "key after Enter"
    else:
        result["outcome"] = WITHHELD
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", type=Path, default=REPO / "build" / "windows")
    parser.add_argument("--work", type=Path, default=REPO / "build" / "owner-key")
    parser.add_argument("--delays", default="0.02,0.05,0.10,0.15", help="seconds after the paste, comma-separated")
    parser.add_argument("--rounds", type=int, default=1, help="sends per delay")
    parser.add_argument("--exact", action="store_true",
                        help=f"fail an Enter after a key within {OWN_KEY_ALLOWANCE_MS:.0f} ms of our last key too")
    add_look_arguments(parser)
    args = parser.parse_args()
    delays = [float(d) for d in args.delays.split(",")] * args.rounds

    # Each send stands alone: a reply dropped as the owner's answer must not pause the target.
    session = Session(args.work, args.build, client_look(args), {"owner_takeover_minutes": 0})
    results = []
    try:
        session.start()
        hand = OwnerHand(session)
        for number, delay in enumerate(delays, start=1):
            report, events, lines = one_send(session, hand, number, delay)
            if report is None:
                results.append({"outcome": "NO PASTE"})
                print(f"  {number:2d} +{delay:.3f} s: no Ctrl+V reached the client", flush=True)
                for line in lines[-10:]:
                    print(f"     | {line}")
                continue
            result = judge(report, events)
            race = "" if result["before_enter_ms"] is None else f", {result['before_enter_ms']} ms before our Enter"
            result["withheld_line"] = any(WITHHELD_LINE in line for line in lines)
            results.append(result)
            print(f"  {number:2d} +{delay:.3f} s: {result['outcome']} (key {result['key_ms']} ms and Enter "
                  f"{result['enter_ms']} ms after the paste, key at least {result['after_own_ms']} ms after our "
                  f"Ctrl's release{race}; paste seen after {result['seen_ms']} ms, key {result['late_ms']} ms late; "
                  f"'{WITHHELD_LINE}' {'logged' if result['withheld_line'] else 'not logged'})", flush=True)
        hand.stop()
    finally:
        session.stop()

    outcomes = [r["outcome"] for r in results]
    faults = (FAULT, CLOSE, RACE) if args.exact else (FAULT,)
    if outcomes.count(CLOSE):
        print(f"owner_key: {outcomes.count(CLOSE)} of {len(outcomes)} keys came within {OWN_KEY_ALLOWANCE_MS:.0f} ms "
              "after our last key and were taken for ours: Enter followed them")
    if outcomes.count(RACE):
        print(f"owner_key: {outcomes.count(RACE)} of {len(outcomes)} keys reached the client within "
              f"{LAST_LOOK_ALLOWANCE_MS:.0f} ms before our Enter: Enter followed them")
    far = [r for r in results if r.get("after_own_ms") is not None and r["after_own_ms"] > OWN_KEY_ALLOWANCE_MS]
    checks = [
        (all(o != "NO PASTE" for o in outcomes), "every send pasted", outcomes),
        (all(o not in faults for o in outcomes), "no Enter of ours after a key of the owner's in the same send",
         outcomes),
        (any(r["outcome"] in (WITHHELD, FAULT) for r in far),
         f"some key reached the client inside a send, more than {OWN_KEY_ALLOWANCE_MS:.0f} ms after our last key "
         "(else nothing was tested)", outcomes),
    ]
    for passed, what, detail in checks:
        print(f"ok    {what}" if passed else f"FAIL  {what}: {detail}")
    failed = sum(1 for passed, _, _ in checks if not passed)
    print(f"owner_key: {len(checks) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
