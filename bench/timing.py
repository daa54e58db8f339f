"""Timing shared by the benchmarks."""
import time


def best(f, repeat=3):
    """The fastest of `repeat` runs of f, in seconds."""
    times = []
    for _ in range(repeat):
        t = time.perf_counter()
        f()
        times.append(time.perf_counter() - t)
    return min(times)
