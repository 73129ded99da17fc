#!/usr/bin/python3
"""CPU time and memory of a process and all its descendants, from /proc.

  process_tree_usage.py cpu PID SECONDS   -> "<percent of one core> <peak PSS MB> <peak RSS MB>"
  process_tree_usage.py memory PID        -> "<PSS MB> <RSS MB> <anonymous PSS MB>"
  process_tree_usage.py command REPEATS CMD...  -> runs CMD REPEATS times, prints
                                                 "<CPU seconds per run> <wall seconds per run>"

CPU is utime + stime of every process in the tree. The tree is sampled every
half second (its memory every five seconds); a process that starts during the window counts from zero, one
that ends counts up to its last sample (its final half second is lost, which
only matters for short-lived helpers). Memory is the sum over the tree of the
proportional set size (Pss in smaps_rollup: shared pages split among the
processes that map them, so WebKit's processes sharing libraries are not
counted twice) and, for comparison, of the resident set size. The PSS of a
library's pages falls as other programs on the machine map the same library,
so the anonymous part (Pss_Anon: the heap, thread arenas, buffers) is given
too: it is the program's own, whatever else runs.
"""

import os
import resource
import subprocess
import sys
import time

TICKS = os.sysconf("SC_CLK_TCK")


def stat_fields(pid):
    with open(f"/proc/{pid}/stat") as f:
        text = f.read()
    # The command name is in parentheses and may hold spaces.
    return text[text.rindex(")") + 2:].split()


def tree(root):
    """The root and every descendant, as pids."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            parent = int(stat_fields(entry)[1])
        except (OSError, ValueError, IndexError):
            continue
        children.setdefault(parent, []).append(int(entry))
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


def cpu_ticks(pid):
    """(start time, utime + stime) in clock ticks, or None once it is gone."""
    try:
        fields = stat_fields(pid)
        return int(fields[19]), int(fields[11]) + int(fields[12])
    except (OSError, ValueError, IndexError):
        return None


def memory_kb(pids):
    pss = rss = anon = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    key, _, rest = line.partition(":")
                    if key == "Pss":
                        pss += int(rest.split()[0])
                    elif key == "Rss":
                        rss += int(rest.split()[0])
                    elif key == "Pss_Anon":
                        anon += int(rest.split()[0])
        except (OSError, ValueError):
            pass
    return pss, rss, anon


def measure_cpu(root, seconds):
    first, last = {}, {}
    peak_pss = peak_rss = 0
    started = time.monotonic()
    next_memory = started

    def sample(initial):
        nonlocal peak_pss, peak_rss, next_memory
        pids = tree(root)
        for pid in pids:
            reading = cpu_ticks(pid)
            if reading is None:
                continue
            key = (pid, reading[0])
            if key not in first:
                # A process already running counts from now; a newer one from zero.
                first[key] = reading[1] if initial else 0
            last[key] = reading[1]
        if time.monotonic() >= next_memory:
            next_memory += 5.0
            pss, rss, _ = memory_kb(pids)
            peak_pss, peak_rss = max(peak_pss, pss), max(peak_rss, rss)

    sample(True)
    while True:
        now = time.monotonic()
        if now - started >= seconds:
            break
        time.sleep(min(0.5, seconds - (now - started)))
        sample(False)
    elapsed = time.monotonic() - started
    used = sum(last[key] - first[key] for key in last) / TICKS
    return 100.0 * used / elapsed, peak_pss / 1024, peak_rss / 1024


def main(argv):
    if len(argv) == 4 and argv[1] == "cpu":
        percent, pss, rss = measure_cpu(int(argv[2]), float(argv[3]))
        print(f"{percent:.1f} {pss:.0f} {rss:.0f}")
    elif len(argv) == 3 and argv[1] == "memory":
        pss, rss, anon = memory_kb(tree(int(argv[2])))
        print(f"{pss / 1024:.0f} {rss / 1024:.0f} {anon / 1024:.0f}")
    elif len(argv) >= 4 and argv[1] == "command":
        repeats = int(argv[2])
        started = time.monotonic()
        for _ in range(repeats):
            subprocess.run(argv[3:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        wall = (time.monotonic() - started) / repeats
        usage = resource.getrusage(resource.RUSAGE_CHILDREN)
        print(f"{(usage.ru_utime + usage.ru_stime) / repeats:.2f} {wall:.2f}")
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
