#!/usr/bin/env python3
"""Start-up of the client against a bare Qt Widgets window, measured the same way in one run.

Each program is started with MIRAVOLT_REPORT_SHOWN naming the widget whose first paint ends
the measure: the client's e-mail and password sign-in page (reached once the start-up steps,
the metadata among them, have run) and the bare program's empty window. The time is taken
from just before the process is started to the moment its "shown" line is read; the program
then ends by itself. Both run headless (QT_QPA_PLATFORM=offscreen), each with a data folder of
its own made for this run (the first round creates its files; later rounds start as an
installed client does). The programs take turns, round after round, until each has run at
least --rounds times and for at least a second in all; the best time of each is compared.
Goal: the client within 2 times the bare window.

When the tree holds them (bench/bare_window_with_pdf, bench/miravolt_with_pdf), the same two
programs linked with Qt PDF's libraries take their turns too, and the run also tells what
linking Qt PDF would add to each start: each one's best time against its own without it.

Usage: bench/start_up/start_up_bench.py [--build build] [--rounds 10]
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

GOAL = 2.0
TIMEOUT_SECONDS = 30


def run_once(command, name, home):
    env = dict(os.environ)
    env.update({
        "QT_QPA_PLATFORM": "offscreen",
        "MIRAVOLT_REPORT_SHOWN": name,
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, "config"),
        "XDG_DATA_HOME": os.path.join(home, "data"),
        "XDG_CACHE_HOME": os.path.join(home, "cache"),
        "XDG_RUNTIME_DIR": os.path.join(home, "runtime"),
    })
    log = open(os.path.join(home, "stderr.txt"), "w")
    start = time.perf_counter()
    process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=log, text=True)
    shown = None
    try:
        for line in process.stdout:
            if line.strip() == "shown " + name:
                shown = time.perf_counter() - start
                break
        process.stdout.close()
        process.wait(timeout=TIMEOUT_SECONDS)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    log.close()
    if shown is None:
        with open(log.name) as errors:
            sys.exit(f"{command[0]} ended without showing {name} (exit status {process.returncode}):\n"
                     + "".join(errors.readlines()[-20:]))
    return shown


def make_home(root, label):
    home = os.path.join(root, label)
    os.makedirs(os.path.join(home, "runtime"), mode=0o700)
    return home


def test_tree_build(build):
    """How a tree's program is compiled when not as it ships (a test tree), else None."""
    settings = {}
    try:
        with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as cache:
            for line in cache:
                name, _, value = line.strip().partition("=")
                settings[name.split(":")[0]] = value
    except OSError:
        return None
    how = []
    if settings.get("MIRAVOLT_OPTIMISATION"):
        how.append("at " + settings["MIRAVOLT_OPTIMISATION"])
    if settings.get("MIRAVOLT_WIRE_CODE_SIZE", "OFF").upper() in ("ON", "TRUE", "1", "YES"):
        how.append("with the wire messages generated for code size")
    return " and ".join(how) or None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="the build tree (default: build)")
    parser.add_argument("--rounds", type=int, default=10, help="the fewest starts of each program (default: 10)")
    args = parser.parse_args()
    how = test_tree_build(args.build)
    if how:
        print(f"note: {args.build} compiles the client {how}, not as it ships: the figures and the "
              "goal below hold only in the program's tree (scripts/build)", file=sys.stderr)

    with tempfile.TemporaryDirectory(prefix="miravolt-start-up-") as root:
        # The client's deployment: one environment on a loopback port nothing listens on (the
        # sign-in page calls no server before the user signs in).
        config = os.path.join(root, "miravolt.json")
        with open(config, "w") as file:
            json.dump({
                "servicesEnvironments": [{"name": "Local", "signInAddress": "http://127.0.0.1:9",
                                          "servicesAddress": "http://127.0.0.1:9"}],
                "clientSecret": "00000000-0000-4000-8000-000000000000",
                "securePreferencesKey": "bench-dummy-secure-preferencekey",
            }, file)
        programs = {
            "bare window": ([os.path.join(args.build, "bench", "bare_window")], "bareWindow",
                            make_home(root, "bare")),
            "client": ([os.path.join(args.build, "src", "app", "miravolt"), "--config", config],
                       "signInWithEmailPage", make_home(root, "client")),
        }
        with_pdf = {
            "bare + pdf": ([os.path.join(args.build, "bench", "bare_window_with_pdf")], "bareWindow",
                           make_home(root, "bare-pdf")),
            "client + pdf": ([os.path.join(args.build, "bench", "miravolt_with_pdf"), "--config", config],
                             "signInWithEmailPage", make_home(root, "client-pdf")),
        }
        if all(os.path.exists(command[0]) for command, _, _ in with_pdf.values()):
            programs.update(with_pdf)
        times = {label: [] for label in programs}
        while any(len(t) < args.rounds or sum(t) < 1.0 for t in times.values()):
            for label, (command, name, home) in programs.items():
                times[label].append(run_once(command, name, home))

    for label, measured in times.items():
        ordered = sorted(measured)
        print(f"{label:12} best {ordered[0] * 1000:7.1f} ms   median {ordered[len(ordered) // 2] * 1000:7.1f} ms"
              f"   ({len(measured)} starts)")
    ratio = min(times["client"]) / min(times["bare window"])
    print(f"client / bare window: {ratio:.2f}x (goal: at most {GOAL:.2f}x)")
    if "client + pdf" in times:
        for linked, plain in (("bare + pdf", "bare window"), ("client + pdf", "client")):
            print(f"{linked} / {plain}: {min(times[linked]) / min(times[plain]):.3f}x "
                  f"(+{(min(times[linked]) - min(times[plain])) * 1000:.1f} ms)")


if __name__ == "__main__":
    main()
