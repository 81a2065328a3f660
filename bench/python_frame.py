#!/usr/bin/python3
"""A 1920x1080 float frame from Python against the same render in C++.

Times rodaveda.Session.render (the render, the frame handed to NumPy, the interpreter lock given
up and taken back) and rodaveda_bench's SessionFloat cases (the session library's render alone),
per shape and thread count, in alternating repetitions: medians, Python's over C++'s, and the
ratio of the minimums. The target: Python costs at most 10 % more.

    cmake --build --preset native --target rodaveda_python rodaveda_bench
    PYTHONPATH=build/native/python bench/python_frame.py [build/native/bench/rodaveda_bench]
"""
import json
import statistics
import subprocess
import sys
import tempfile
import time

import rodaveda

BENCH = sys.argv[1] if len(sys.argv) > 1 else "build/native/bench/rodaveda_bench"
SHAPES = ["Linear", "Ellipse", "Polygon"]
THREADS = [1, 2]
REPETITIONS = 9


def cpp_time(name):
    """One repetition of a C++ case: milliseconds per frame over at least 0.2 s."""
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run([BENCH, f"--benchmark_filter=^{name}/", f"--benchmark_out={out.name}",
                        "--benchmark_out_format=json", "--benchmark_min_time=0.2"],
                       capture_output=True, text=True, check=True)
        report = json.load(open(out.name))
    b = report["benchmarks"][0]
    return b["real_time"], b["cpu_time"]


def python_session(shape, threads):
    session = rodaveda.Session(width=1920, height=1080, bits=32)
    session.set("Rodaveda Geometry", shape)
    session.render(threads=threads)  # the solid layer is made on the first frame
    return session


def python_time(session, threads):
    """One repetition from Python: milliseconds per frame over at least 0.2 s, as the C++ case,
    on the clock and in the process's processor time."""
    start, cpu = time.perf_counter(), time.process_time()
    frames = 0
    while True:
        session.render(threads=threads)
        frames += 1
        elapsed = time.perf_counter() - start
        if elapsed >= 0.2:
            return elapsed * 1000 / frames, (time.process_time() - cpu) * 1000 / frames


def main():
    worst = {"clock": 0.0, "processor": 0.0}
    print(f"{'case':32} {'clock: C++ ms':>14} {'Python ms':>10} {'ratio':>6}   "
          f"{'processor: C++ ms':>18} {'Python ms':>10} {'ratio':>6}  (medians)")
    for shape in SHAPES:
        for threads in THREADS:
            name = f"SessionFloat/{shape}/threads:{threads}"
            session = python_session(shape, threads)
            c, p = [], []
            # Repetitions alternate between the two, so that the machine's load weighs on both alike.
            for _ in range(REPETITIONS):
                c.append(cpp_time(name))
                p.append(python_time(session, threads))
            line = f"{name:32}"
            for i, kind in enumerate(("clock", "processor")):
                cm, pm = statistics.median(t[i] for t in c), statistics.median(t[i] for t in p)
                worst[kind] = max(worst[kind], pm / cm)
                line += f" {cm:14.2f} {pm:10.2f} {pm / cm:6.3f}  " if i == 0 else f" {cm:18.2f} {pm:10.2f} {pm / cm:6.3f}"
            print(line, flush=True)
    print(f"worst Python/C++ median ratio: clock {worst['clock']:.3f}, processor time {worst['processor']:.3f} "
          "(target at most 1.10)")


if __name__ == "__main__":
    main()
