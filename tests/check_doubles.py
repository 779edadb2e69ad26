#!/usr/bin/env python3
"""Fails when a test double that draws the chat client shares arithmetic with the daemon.

The doubles must model the real client as measured (tests/fixtures/skins/skins.json), never the
code under test: a double drawn with the daemon's own arithmetic agrees with the daemon however
wrong both are. Each path below (a file or a folder, from the source root) must neither include
nor import anything from daemon/, nor link a library built there, nor carry the daemon's
fallback proportions of the window (0.055, 0.285, 0.11, 0.16 times a width or height).

    python3 tests/check_doubles.py [source root]
"""
import os
import re
import sys

# The test doubles that draw the client.
SCANNED = [
    "tests/fixtures/render_fixtures.py",
    "platform/sim",
    "tests/wine/chat_client",
]

PROPORTIONS = ("055", "285", "11", "16")  # the fractional digits of 0.055, 0.285, 0.11 and 0.16
_FRACTION = r"(?<![\w.])0?\.(?:%s)(?![\d])[fF]?" % "|".join(PROPORTIONS)
# A proportion times something, or something times a proportion.
PROPORTION = re.compile(r"%s\s*\*|\*\s*%s" % (_FRACTION, _FRACTION))
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"](?:\.\./)*daemon/', re.M)
IMPORT = re.compile(r"^\s*(?:from\s+daemon\b|import\s+daemon\b)|daemon[/\\][\w/\\]+\.(?:h|cpp|py)\b", re.M)
SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".cc", ".c", ".py", ".cmake", "CMakeLists.txt")


def daemon_libraries(root):
    """Names of the libraries built from daemon/ (quelora_folder_library(NAME) or add_library(NAME ...))."""
    names = set()
    for folder, _, files in os.walk(os.path.join(root, "daemon")):
        if "CMakeLists.txt" in files:
            with open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8") as f:
                names.update(re.findall(r"(?:quelora_folder_library|add_library)\(\s*([\w-]+)", f.read()))
    return names


def faults_in(text, libraries, is_cmake):
    """What in one file's text ties it to the daemon, one line each."""
    found = []
    for pattern, what in ((INCLUDE, "includes from daemon/"), (IMPORT, "imports from daemon/"),
                          (PROPORTION, "uses a daemon proportion of the window")):
        for m in pattern.finditer(text):
            line = text.count("\n", 0, m.start()) + 1
            found.append(f"line {line}: {what}: {text.splitlines()[line - 1].strip()}")
    if is_cmake:
        for m in re.finditer(r"target_link_libraries\(([^)]*)\)", text):
            linked = set(m.group(1).split()) & libraries
            if linked:
                line = text.count("\n", 0, m.start()) + 1
                found.append(f"line {line}: links the daemon's {', '.join(sorted(linked))}")
    return found


def files_of(root, path):
    full = os.path.join(root, path)
    if os.path.isfile(full):
        return [full]
    out = []
    for folder, _, files in os.walk(full):
        out += [os.path.join(folder, f) for f in sorted(files) if f.endswith(SOURCE_ENDINGS)]
    return out


# The patterns must catch what they are for, and only that.
SAMPLES = [
    ("l.sidebar_w = std::max(55, static_cast<int>(0.055 * width));", True),
    ("g.input_h = std::clamp(static_cast<int>(0.16 * height), 140, 220);", True),
    ("header_h=max(85, int(0.11 * h))", True),
    ("chat_start_x = width * .285f;", True),
    ('#include "daemon/ocr/window_layout.h"', True),
    ("from daemon.ocr import layout", True),
    ("source = open('../../daemon/ocr/window_layout.cpp').read()", True),
    ("int pad = half_up(0.5 * scale);", False),
    ("double ratio = 0.165 * w;", False),
    ("x = 10.16 * s", False),
    ("// the daemon measures the list's edge", False),
    ('#include "platform/sim/client_skin.h"', False),
]


def self_check():
    wrong = [s for s, bad in SAMPLES if bool(faults_in(s, set(), False)) != bad]
    cmake = "target_link_libraries(quelora_platform_sim PUBLIC quelora_platform quelora_ocr)"
    if not faults_in(cmake, {"quelora_ocr"}, True) or faults_in(cmake, {"quelora_reading"}, True):
        wrong.append(cmake)
    return wrong


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    wrong = self_check()
    if wrong:
        print("the check itself misjudges:", *wrong, sep="\n  ")
        return 2
    libraries = daemon_libraries(root)
    failed = False
    for path in SCANNED:
        files = files_of(root, path)
        if not files:
            print(f"{path}: missing")
            failed = True
        for file in files:
            with open(file, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for fault in faults_in(text, libraries, file.endswith((".cmake", "CMakeLists.txt"))):
                print(f"{os.path.relpath(file, root)}: {fault}")
                failed = True
    if not failed:
        print(f"{len(SCANNED)} test doubles share nothing with daemon/")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
