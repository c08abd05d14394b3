#!/usr/bin/env bash
# Builds the libFuzzer targets of tools/fuzz (engine only, clang, AddressSanitizer and
# UndefinedBehaviorSanitizer), writes their seed corpora, adds the inputs they once failed on
# (tools/fuzz/findings/<name>/) and runs every fuzzer for a bounded time. Any crash, leak,
# time-out or sanitizer report fails the script; the input that caused it is kept under the
# build folder's artifacts/.
#   ZUQ_FUZZ_SECONDS    time per fuzzer (default 20)
#   ZUQ_FUZZ_BUILD_DIR  the build folder (default $ZUQ_BUILD_DIR/fuzz, or <repo>/build/fuzz)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZUQ_FUZZ_BUILD_DIR:-${ZUQ_BUILD_DIR:-$here/build}/fuzz}"
seconds="${ZUQ_FUZZ_SECONDS:-20}"
jobs="$(nproc)"

CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZUQ_ENGINE_ONLY=ON -DZUQ_FUZZ=ON -DZUQ_TESTS=ON -DZUQ_BENCH=OFF
cmake --build "$build" -j "$jobs" --target zuq_fuzzers

mkdir -p "$build/artifacts"
shopt -s nullglob
fuzzers=("$build"/tools/fuzz/zuq_fuzz_*)
if [ ${#fuzzers[@]} -eq 0 ]; then
    echo "run-fuzzers: no fuzzers built" >&2
    exit 1
fi
for fuzzer in "${fuzzers[@]}"; do
    name="${fuzzer##*/zuq_fuzz_}"
    corpus="$build/corpus/$name"
    mkdir -p "$corpus"
    seeds="$build/tools/fuzz/zuq_seeds_$name"
    if [ -x "$seeds" ]; then
        "$seeds" "$corpus"
    fi
    # Inputs on which a fuzzer once failed: every run replays them.
    found="$here/tools/fuzz/findings/$name"
    if [ -d "$found" ]; then
        cp "$found"/* "$corpus"/
    fi
    echo "run-fuzzers: $name for ${seconds}s"
    log="$build/artifacts/$name.log"
    if ! "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$name-" "$corpus" >"$log" 2>&1; then
        cat "$log"
        echo "run-fuzzers: $name failed (inputs under $build/artifacts)" >&2
        exit 1
    fi
    tail -n 12 "$log"
done
echo "run-fuzzers: all fuzzers ran clean"
