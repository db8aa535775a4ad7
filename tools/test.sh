#!/usr/bin/env bash
# Installs what Vidlume needs, builds the test build (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test; then the graph, component, transfer-task and preview
# tests again under ThreadSanitizer; then the fuzz targets for a short while.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/tools/deps.sh"
jobs=$(nproc)
# Rebuilds on the same machine reuse what an earlier run compiled, when ccache is there.
if command -v ccache >/dev/null; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache CCACHE_BASEDIR="$top"
fi

build="$top/build/test"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVIDLUME_TESTS=ON -DVIDLUME_SANITIZE=ON -DVIDLUME_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions="$top/tests/lsan.supp":print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j "$jobs"

# Streaming threads, queues and the task's end under ThreadSanitizer. The media fixtures are made
# by the run's fixture step, so no test process forks.
tsan="$top/build/tsan"
cmake -S "$top" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVIDLUME_TESTS=ON -DVIDLUME_TSAN=ON -DVIDLUME_WERROR=ON >/dev/null
tsan_programs=(graph_tests sources_tests codecs_tests dvd_tests encoders_tests writers_tests asf_tests services_tests renderers_tests cdda_tests editing_tests ffmpeg_tests engine_tests app_tests ui_tests disc_tests)
cmake --build "$tsan" -j "$jobs" --target "${tsan_programs[@]}" vidlume_make_fixtures
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions="$top/tests/tsan.supp"
ctest --test-dir "$tsan" --output-on-failure -j "$jobs" -L '^(graph|sources|codecs|dvd|encoders|writers|asf|services|renderers|cdda|editing|ffmpeg|engine)_tests$'
ctest --test-dir "$tsan" --output-on-failure -j "$jobs" -R '^(TaskTest|PreviewPlayerTest)\.'
# The copy onto a player runs on a thread of its task; a disc copy on a thread of its dialog.
ctest --test-dir "$tsan" --output-on-failure -j "$jobs" -R '^ITunesTargetTest\.'
ctest --test-dir "$tsan" --output-on-failure -j "$jobs" -L '^disc_tests$'
unset TSAN_OPTIONS

fuzz="$top/build/fuzz"
CC=clang CXX=clang++ cmake -S "$top" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVIDLUME_FUZZ=ON >/dev/null
cmake --build "$fuzz" -j "$jobs" --target fuzzers
for corpus in "$top"/fuzz/corpus/*/; do
  name=$(basename "$corpus")
  work=$(mktemp -d)
  cp -r "$corpus". "$work"
  echo "fuzzing $name for ${VIDLUME_FUZZ_SECONDS:-20} s"
  "$fuzz/fuzz/${name}_fuzzer" -max_total_time="${VIDLUME_FUZZ_SECONDS:-20}" -print_final_stats=0 "$work" 2>"$work.log" \
    || { tail -50 "$work.log"; exit 1; }
  rm -rf "$work" "$work.log"
done
echo "fuzz targets ran clean"
