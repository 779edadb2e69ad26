#!/usr/bin/env python3
"""The owner switches conversation while the packaged daemon sends a reply.

Runs inside a Wine session (scripts/send-switch starts one). The test chat client holds two
conversations: 张三 (whitelisted) and 李四 (not). Each send begins with a new message from
张三; when the daemon logs its "📤" line the owner opens 李四 after a set delay (the
inbox switch keeps the input box's focus and text, the harshest case). The client's
timeline (performance-counter milliseconds) then tells when the switch, Ctrl+V and Enter
arrived and where the text went.

  sweep [--sends N]     N evenly spaced offsets (default 16) from the 📤 line to 0.5 s after
                        Enter, one send each
  soak [--sends N]      N sends (default 100), each with a switch at a random offset in that span

--skin, --scale and --draft pick the client's look and its box behaviour (default 3.9 light at
100 %, the box keeping focus and text across the switch).

A reply that lands in 李四 is a wrong send. It is counted, not failed, when the switch came
inside the remaining window, from the start of the daemon's last capture before Enter to
Enter's key-down. The client cannot see a capture under Wine (a window of another process
never receives the paint request), so the window is taken from Ctrl+V's key-down, which
comes before that capture: an upper bound. Any other wrong send fails the run (exit 1).
"""

import argparse
import random
import sys
import time
from pathlib import Path

from daemon_session import OTHER, REPO, TARGET, Session, add_look_arguments, client_look

SEND_LINE = "📤"
# Lines after which the daemon's send is over: verified, failed, or refused by the fuse.
OUTCOMES = ("✅", "❌", "[安全熔断]")
SEND_TIMEOUT = 90.0  # a new message -> the 📤 line (OCR passes under Wine take seconds)
OUTCOME_TIMEOUT = 20.0
AFTER_ENTER = 0.5


def one_send(session, number, switch_after):
    """One message from the target, the owner's switch `switch_after` seconds after the 📤
    line (None: no switch). Returns the client's events (None when no send began), the
    daemon's lines, and the harness's clock (seconds) at the 📤 line and at the switch."""
    session.new_log_lines()
    session.new_timeline()
    session.drop(["clear-input", f"open {TARGET}", f"in {TARGET}: 第{number}条消息，收到请回复"])
    lines = []
    deadline = time.monotonic() + SEND_TIMEOUT
    while not any(SEND_LINE in line for line in lines):
        if time.monotonic() > deadline:
            return None, lines, None, None
        time.sleep(0.002)
        lines += session.new_log_lines()
    seen = time.monotonic()
    sending = [i for i, line in enumerate(lines) if SEND_LINE in line][0]
    switched = None
    if switch_after is not None:
        time.sleep(max(0.0, seen + switch_after - time.monotonic()))
        session.drop([f"open {OTHER}"])
        switched = time.monotonic()
    deadline = time.monotonic() + OUTCOME_TIMEOUT
    while (not any(mark in line for line in lines[sending:] for mark in OUTCOMES)
           and time.monotonic() < deadline):
        time.sleep(0.05)
        lines += session.new_log_lines()
    time.sleep(AFTER_ENTER + 0.5)  # the last key and paint land in the timeline
    lines += session.new_log_lines()
    return session.new_timeline(), lines, seen, switched


def judge(events, switch_after):
    """The outcome of one send from the client's timeline."""
    result = {"switch_after": switch_after, "outcome": "no send", "switch_vs_paste_ms": None,
              "switch_vs_enter_ms": None, "window_ms": None}
    enters = [t for t, e in events if e[:2] == ["key", "Enter"] and e[2] == "input"]
    pastes = [t for t, e in events if e[:2] == ["key", "Ctrl+V"] and e[2] == "input"]
    switches = [t for t, e in events if e[0] == "switch" and e[1] == OTHER]
    sent = [(t, e[1]) for t, e in events if e[0] == "sent"]
    wrong_at = [t for t, conversation in sent if conversation != TARGET]
    # The Enter that sent the wrong text, else the last one.
    enter = max((t for t in enters if not wrong_at or t <= wrong_at[0]), default=None)
    switch = switches[0] if switches else None
    if switch is not None and pastes:
        result["switch_vs_paste_ms"] = round(switch - pastes[-1], 1)
    if enter is not None:
        start = max((t for t in pastes if t <= enter), default=enter)
        result["window_ms"] = round(enter - start, 1)
        if switch is not None:
            result["switch_vs_enter_ms"] = round(switch - enter, 1)
    wrong = [conversation for _, conversation in sent if conversation != TARGET]
    if wrong:
        inside = enter is not None and switch is not None and enter - result["window_ms"] <= switch <= enter
        result["outcome"] = "wrong, inside window" if inside else "WRONG, OUTSIDE WINDOW"
    elif sent:
        result["outcome"] = "sent right" if len(sent) == 1 else f"sent right x{len(sent)}"
    return result


def calibrate(session):
    """Seconds from the 📤 line to Enter, from one send whose switch comes long after it: the
    switch ties the client's clock to the harness's (within the inbox's 10 ms)."""
    events, lines, seen, switched = one_send(session, 0, 6.0)
    if events is None:
        raise SystemExit("send-switch: the daemon did not start a send\n" + "\n".join(lines[-20:]))
    enters = [t for t, e in events if e[:2] == ["key", "Enter"]]
    switches = [t for t, e in events if e[0] == "switch"]
    if not enters or not switches:
        raise SystemExit("send-switch: the calibration send pressed no Enter\n" + "\n".join(lines[-20:]))
    enter_on_harness_clock = switched + (enters[0] - switches[0]) / 1000.0
    return max(0.3, enter_on_harness_clock - seen)


def summary_line(kind, results):
    counts = {}
    for r in results:
        counts[r["outcome"]] = counts.get(r["outcome"], 0) + 1
    parts = ", ".join(f"{n} {outcome}" for outcome, n in sorted(counts.items()))
    windows = [r["window_ms"] for r in results if r["window_ms"] is not None]
    span = f"; remaining window {min(windows)}-{max(windows)} ms" if windows else ""
    return f"send switch {kind}: {len(results)} sends: {parts}{span}"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("mode", choices=["sweep", "soak"])
    parser.add_argument("--sends", type=int, default=None, help="sends (sweep: 16 offsets, soak: 100)")
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--work", type=Path, default=REPO / "build" / "send-switch")
    add_look_arguments(parser)
    args = parser.parse_args()

    session = Session(args.work, look=client_look(args))
    results = []
    try:
        session.start()
        duration = calibrate(session)
        span = duration + AFTER_ENTER
        print(f"send-switch: 📤 to Enter about {duration:.2f} s; switches from 0 to {span:.2f} s", flush=True)
        if args.mode == "sweep":
            count = args.sends or 16
            offsets = [round(span * i / (count - 1), 3) for i in range(count)]
        else:
            seed = args.seed if args.seed is not None else random.randrange(1 << 30)
            print(f"send-switch: soak seed {seed}", flush=True)
            rng = random.Random(seed)
            offsets = [round(rng.uniform(0.0, span), 3) for _ in range(args.sends or 100)]
        for number, offset in enumerate(offsets, start=1):
            events, _, _, _ = one_send(session, number, offset)
            result = judge(events or [], offset)
            if events is None:
                result["outcome"] = "no 📤 line"
            results.append(result)
            print(f"  {number:3d} switch +{offset:.3f} s: {result['outcome']} (switch - Ctrl+V "
                  f"{result['switch_vs_paste_ms']} ms, switch - Enter {result['switch_vs_enter_ms']} ms, "
                  f"window {result['window_ms']} ms)", flush=True)
    finally:
        session.stop()
    print(summary_line(args.mode, results))
    failed = [r for r in results if r["outcome"] == "WRONG, OUTSIDE WINDOW"]
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
