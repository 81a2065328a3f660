#!/usr/bin/python3
"""A 1920x1080 float frame from Python against the same render in C++.

Times rodaveda.Session.render (the render, the frame handed to NumPy, the interpreter lock given
up and taken back) and, in the same run, rodaveda_bench's SessionFloat cases (the session
library's render alone), per shape and thread count: medians and minimums over repetitions,
and Python's over C++'s. The target: Python costs at most 10 % more.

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
REPETITIONS = 15


def cpp_times():
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run([BENCH, "--benchmark_filter=^SessionFloat/", f"--benchmark_out={out.name}",
                        "--benchmark_out_format=json", f"--benchmark_repetitions={REPETITIONS}",
                        "--benchmark_min_time=0.2", "--benchmark_enable_random_interleaving=true"],
                       capture_output=True, text=True, check=True)
        report = json.load(open(out.name))
    runs = {}
    for b in report["benchmarks"]:
        if b.get("run_type") == "iteration":
            name = b["run_name"].removesuffix("/real_time")
            runs.setdefault(name, []).append(b["real_time"])  # milliseconds
    return runs


def python_times(shape, threads):
    session = rodaveda.Session(width=1920, height=1080, bits=32)
    session.set("Rodaveda Geometry", shape)
    session.render(threads=threads)  # the solid layer is made on the first frame
    times = []
    for _ in range(REPETITIONS):
        start = time.perf_counter()
        frames = 0
        while True:  # at least 0.2 s per repetition, as the C++ cases
            session.render(threads=threads)
            frames += 1
            elapsed = time.perf_counter() - start
            if elapsed >= 0.2:
                break
        times.append(elapsed * 1000 / frames)
    return times


def main():
    cpp = cpp_times()
    worst = 0.0
    print(f"{'case':32} {'C++ ms':>9} {'Python ms':>10} {'ratio':>7}  (median; min ratio)")
    for shape in SHAPES:
        for threads in THREADS:
            name = f"SessionFloat/{shape}/threads:{threads}"
            c, p = cpp[name], python_times(shape, threads)
            ratio = statistics.median(p) / statistics.median(c)
            worst = max(worst, ratio)
            print(f"{name:32} {statistics.median(c):9.2f} {statistics.median(p):10.2f} {ratio:7.3f}  "
                  f"{min(p) / min(c):.3f}")
    print(f"worst Python/C++ median ratio {worst:.3f} (target at most 1.10)")


if __name__ == "__main__":
    main()
