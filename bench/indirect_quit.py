#!/usr/bin/python3
"""How often the program fails to start or to end cleanly with 'q' under indirect GLX:
runs it with -indirect on private Xvfb servers that allow indirect GLX (+iglx), a number of
workers at once, each starting the program, waiting for its window, pressing 'q' at once
(as install.manual_page does) and noting the exit status and, for a crash, the kernel's
line about it.

Usage (root for the kernel's log):
    taskset -c 12,13 bench/indirect_quit.py [--runs N] [--workers W] [--settle S] [--fresh]
        [--address-space BYTES] [--cores DIR] BINARY

--runs is per worker (default 100), --workers the runs at once (default 2). --settle S
waits S seconds after the window appears before pressing 'q' (a run that ends meanwhile
ended "before 'q'"). --fresh starts a new server for every run, as install.manual_page
meets one; --address-space BYTES limits what each run may map (prlimit --as), as that
test does. Without it a run can grow until the kernel kills it for want of memory: on a
shared machine, give it. With --cores
each run starts in DIR/RUN (with `ulimit -c unlimited` in the caller and a core_pattern
that writes to the working folder, the default "core", a crash leaves its core there);
folders of runs that did not crash are removed again.
Prints one line per unusual run and a summary: runs, statuses, crashes at creation and
after 'q', each with where the kernel's log places them."""
import argparse
import collections
import os
import re
import shutil
import subprocess
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "lib"))
import xdriver  # noqa: E402

SEGFAULT = re.compile(r"\]: segfault at .*")
lock = threading.Lock()


def kernel_log():
    read = subprocess.run(["dmesg"], capture_output=True, timeout=30, check=False)
    return read.stdout.decode(errors="replace").splitlines()


def crash_line(pid):
    """The kernel's line about a segfault of process `pid`, "" when there is none."""
    for line in reversed(kernel_log()):
        if re.search(rf"\[{pid}\]: segfault at ", line):
            return SEGFAULT.search(line).group(0)[3:]
    return ""


def worker(number, args, outcomes):
    with xdriver.Session(f"indirect-quit{number}") as s:
        for run in range(args.runs):
            if run == 0 or args.fresh:
                if s.x is not None:
                    s.kill_server()
                s.xvfb(screen="1024x768x24", options=("+iglx",))
            cwd = None
            if args.cores:
                cwd = os.path.join(args.cores, f"w{number}-{run}")
                os.makedirs(cwd, exist_ok=True)
            limit = ["prlimit", f"--as={args.address_space}", "--"] if args.address_space else []
            program = s.start([*limit, args.binary, "-indirect"], name=f"run{run}", launcher=False, cwd=cwd)
            try:
                window = program.window(seconds=30)
            except xdriver.Fault:
                window = None
            when = "at creation"
            if window is not None and args.settle and program.ended_within(args.settle):
                when = "before 'q'"
            elif window is not None:
                when = "after 'q'"
                try:
                    window.keys("q", confirm=False)
                except (xdriver.Fault, xdriver.Broken):
                    pass
            try:
                status = program.wait(20)
            except xdriver.Fault:
                status = "hung (stopped after 20 s)"
            where = crash_line(program.process.pid) if status == 139 else ""
            with lock:
                # Where it crashed, without what differs from run to run (addresses, processor).
                place = re.sub(r"^segfault at ([0-9a-f]+) ip [0-9a-f]+ sp [0-9a-f]+ ", r"segfault at \1 ", where)
                place = re.sub(r"(\[[0-9a-f]+),[0-9a-f]+\+[0-9a-f]+\].*", r"\1]", place)
                outcomes[(when, status, place)] += 1
                if status != 255:
                    print(f"worker {number} run {run}: {when}: status {status} {where}", flush=True)
            if cwd and not os.listdir(cwd):
                shutil.rmtree(cwd)
            s.programs = [p for p in s.programs if p is not program and p.alive()]
            # The server hands a next client the ids of one that has gone: the next run's
            # window may have this one's id.
            s.windows_taken.clear()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=100)
    parser.add_argument("--workers", type=int, default=2)
    parser.add_argument("--cores")
    parser.add_argument("--settle", type=float, default=0.0)
    parser.add_argument("--fresh", action="store_true")
    parser.add_argument("--address-space", type=int)
    parser.add_argument("binary")
    args = parser.parse_args()
    args.binary = os.path.abspath(args.binary)
    outcomes = collections.Counter()
    threads = [threading.Thread(target=worker, args=(n, args, outcomes)) for n in range(args.workers)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    total = sum(outcomes.values())
    print(f"{total} runs of {args.binary} -indirect, {args.workers} at once:")
    for (when, status, where), count in sorted(outcomes.items(), key=lambda item: -item[1]):
        print(f"  {count:5d}  {when}: status {status}{f' ({where})' if where else ''}")


if __name__ == "__main__":
    main()
