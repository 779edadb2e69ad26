#!/usr/bin/env python3
"""The owner switches conversation while the packaged daemon sends a reply.

Runs inside a Wine session (scripts/send-switch starts one). The test chat client holds two
conversations: 张三 (whitelisted) and 李四 (not). Each send begins with a new message from
张三; when the daemon logs its "📤" line 李四 is opened after a set delay, in one of two ways:

  timer   a command to the client (its inbox), applied by the client's own timer: a switch with
          no input behind it, which keeps the input box's focus and text (the harshest case)
  click   the owner's click on 李四's row, injected with SendInput at the row's screen point
          by a helper process (test_owner_hand.exe): the system sees the owner's input

The client's timeline (performance-counter milliseconds) then tells when the switch, Ctrl+V
and Enter arrived and where the text went.

  sweep [--sends N]     N evenly spaced offsets (default 12) from the 📤 line to 0.5 s after
                        Enter, one send of each kind at each
  soak [--sends N]      N sends (default 100), each with a switch of either kind at a random
                        offset in that span
  --switch timer|click  only that kind of switch

--skin, --scale and --draft pick the client's look and its box behaviour (default 3.9 light at
100 %, the box keeping focus and text across a timer switch); --build names the Windows build
that holds the test programs, QUELORA_DIST the package (default dist/Quelora).

A reply that lands in 李四 is a wrong send. After a click it fails the run (exit 1): the daemon
sees the owner's input and must not press Enter after it. After a timer switch it is counted,
not failed, when the switch came inside the remaining window, from the start of the daemon's
last capture before Enter to Enter's key-down. The client cannot see a capture under Wine (a
window of another process never receives the paint request), so the window is taken from
Ctrl+V's key-down, which comes before that capture: an upper bound. Any other wrong send fails
the run. Every wrong send must be followed in the daemon's log by the warning that the reply
may have gone to 李四; a missing warning is reported, and fails the run with
--require-may-have-gone.
"""

import argparse
import random
import sys
import time
from pathlib import Path

from daemon_session import OTHER, REPO, TARGET, OwnerHand, Session, add_look_arguments, client_look

SEND_LINE = "📤"
# Lines after which the daemon's send is over: verified, not sent, sent but unconfirmed, may have
# gone elsewhere, left to the owner who answered, or refused by the fuse.
OUTCOMES = ("✅", "❌", "❓", "回复可能误发到【", "[主人接管]", "[安全熔断]")
SEND_TIMEOUT = 90.0  # a new message -> the 📤 line (OCR passes under Wine take seconds)
OUTCOME_TIMEOUT = 20.0
AFTER_ENTER = 0.5
WARNING_WAIT = 3.0  # a wrong send -> the daemon's warning about it
KINDS = ("timer", "click")


def may_have_gone_line(name):
    return "⚠️ 回复可能误发到【" + name + "】，请在两分钟内撤回"


def one_send(session, number, switch_after, hand=None, after_paste=None):
    """One message from the target, the switch `switch_after` seconds after the 📤 line (None:
    no switch): by `hand`'s click on the other row, else through the client's inbox. With
    `after_paste` (seconds) the hand clicks that long after the client got our Ctrl+V instead,
    whichever the 📤 line's time. Returns the client's events (None when no send began), the
    daemon's lines, and the harness's clock (seconds) at the 📤 line and at the switch."""
    session.new_log_lines()
    session.new_timeline()
    row = session.row_centre(OTHER) if hand is not None else None
    if hand is not None and row is None:
        raise SystemExit(f"send-switch: the client shows no whole row for {OTHER}")
    if after_paste is not None:
        hand.arm_click(after_paste * 1000.0, SEND_TIMEOUT + OUTCOME_TIMEOUT, *row)
        switch_after = None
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
        if hand is not None:
            hand.click(*row)
        else:
            session.drop([f"open {OTHER}"])
        switched = time.monotonic()
    deadline = time.monotonic() + OUTCOME_TIMEOUT
    while (not any(mark in line for line in lines[sending:] for mark in OUTCOMES)
           and time.monotonic() < deadline):
        time.sleep(0.05)
        lines += session.new_log_lines()
    time.sleep(AFTER_ENTER + 0.5)  # the last key and paint land in the timeline
    lines += session.new_log_lines()
    if after_paste is not None:
        hand.cancel()
        while (report := hand.next_report(10)) is not None and report[0] != "cancelled":
            pass
        if report is None:
            raise SystemExit("send-switch: the owner's hand did not answer the cancel")
    return session.new_timeline(), lines, seen, switched


def judge(events, switch_after, kind):
    """The outcome of one send from the client's timeline."""
    result = {"kind": kind, "switch_after": switch_after, "outcome": "no send", "switch_vs_paste_ms": None,
              "switch_vs_enter_ms": None, "window_ms": None, "wrong_into": []}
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
    result["wrong_into"] = wrong
    if wrong and kind == "click":
        result["outcome"] = "WRONG AFTER THE OWNER'S CLICK"
    elif wrong:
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
    pastes = [t for t, e in events if e[:2] == ["key", "Ctrl+V"]]
    switches = [t for t, e in events if e[0] == "switch"]
    if not enters or not pastes or not switches:
        raise SystemExit("send-switch: the calibration send pressed no Enter\n" + "\n".join(lines[-20:]))
    enter_on_harness_clock = switched + (enters[0] - switches[0]) / 1000.0
    paste_on_harness_clock = switched + (pastes[0] - switches[0]) / 1000.0
    return max(0.3, enter_on_harness_clock - seen), max(0.0, paste_on_harness_clock - seen)


def warned(session, lines, wrong_into):
    """True when the daemon's lines (read on for a while) warn of every conversation the reply
    went into by mistake."""
    deadline = time.monotonic() + WARNING_WAIT
    while True:
        if all(any(may_have_gone_line(name) in line for line in lines) for name in wrong_into):
            return True
        if time.monotonic() > deadline:
            return False
        time.sleep(0.1)
        lines += session.new_log_lines()


def summary_line(kind, results):
    counts = {}
    for r in results:
        counts[r["outcome"]] = counts.get(r["outcome"], 0) + 1
    parts = ", ".join(f"{n} {outcome}" for outcome, n in sorted(counts.items()))
    windows = [r["window_ms"] for r in results if r["window_ms"] is not None]
    span = f"; remaining window {min(windows)}-{max(windows)} ms" if windows else ""
    between = sum(1 for r in results if (r["switch_vs_paste_ms"] or -1) > 0 and
                  (r["switch_vs_enter_ms"] is None or r["switch_vs_enter_ms"] < 0))
    return f"send switch {kind}: {len(results)} sends: {parts}{span}; {between} switches between Ctrl+V and Enter"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("mode", choices=["sweep", "soak"])
    parser.add_argument("--sends", type=int, default=None, help="sends (sweep: 12 offsets of each kind, soak: 100)")
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--switch", choices=KINDS, default=None, help="only this kind of switch")
    parser.add_argument("--require-may-have-gone", action="store_true",
                        help="fail a wrong send after a timer switch that the daemon's log does not warn of")
    parser.add_argument("--build", type=Path, default=REPO / "build" / "windows")
    parser.add_argument("--work", type=Path, default=REPO / "build" / "send-switch")
    add_look_arguments(parser)
    args = parser.parse_args()
    kinds = [args.switch] if args.switch else list(KINDS)

    # Each send stands alone: a reply dropped as the owner's answer (a switch can show the other
    # conversation's own bubbles) must not pause the target for the rest of the sweep.
    session = Session(args.work, args.build, client_look(args), {"owner_takeover_minutes": 0})
    results = []
    try:
        session.start()
        hand = OwnerHand(session) if "click" in kinds else None
        duration, to_paste = calibrate(session)
        span = duration + AFTER_ENTER
        print(f"send-switch: 📤 to Ctrl+V about {to_paste:.2f} s, to Enter about {duration:.2f} s; switches from 0 "
              f"to {span:.2f} s, clicks from {to_paste:.2f} s on timed from the Ctrl+V", flush=True)
        if args.mode == "sweep":
            count = max(2, args.sends or 12)
            plan = [(round(span * i / (count - 1), 3), kind) for i in range(count) for kind in kinds]
        else:
            seed = args.seed if args.seed is not None else random.randrange(1 << 30)
            print(f"send-switch: soak seed {seed}", flush=True)
            rng = random.Random(seed)
            plan = [(round(rng.uniform(0.0, span), 3), rng.choice(kinds)) for _ in range(args.sends or 100)]
        for number, (offset, kind) in enumerate(plan, start=1):
            # The 📤 line comes a varying time before the paste: clicks meant for after it are
            # timed from the paste itself, so that some land between Ctrl+V and Enter.
            after_paste = offset - to_paste if kind == "click" and offset >= to_paste else None
            events, lines, _, _ = one_send(session, number, offset, hand if kind == "click" else None, after_paste)
            result = judge(events or [], offset, kind)
            if events is None:
                result["outcome"] = "no 📤 line"
            result["warned"] = warned(session, lines, result["wrong_into"]) if result["wrong_into"] else None
            results.append(result)
            warning = {None: "", True: "; warned", False: "; NOT WARNED"}[result["warned"]]
            print(f"  {number:3d} {kind:5s} switch +{offset:.3f} s: {result['outcome']} (switch - Ctrl+V "
                  f"{result['switch_vs_paste_ms']} ms, switch - Enter {result['switch_vs_enter_ms']} ms, "
                  f"window {result['window_ms']} ms{warning})", flush=True)
        if hand is not None:
            hand.stop()
    finally:
        session.stop()
    for kind in kinds:
        print(summary_line(f"{args.mode}, {kind}", [r for r in results if r["kind"] == kind]))
    unwarned = [r for r in results if r["warned"] is False]
    if unwarned:
        print(f"send-switch: {len(unwarned)} wrong sends without '{may_have_gone_line(OTHER)}' in the daemon's log")
    failed = [r for r in results if r["outcome"] in ("WRONG, OUTSIDE WINDOW", "WRONG AFTER THE OWNER'S CLICK")]
    if args.require_may_have_gone:
        failed += unwarned
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
