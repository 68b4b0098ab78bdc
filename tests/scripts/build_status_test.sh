#!/usr/bin/env bash
# scripts/build outside a terminal: it filters ninja's progress lines, keeps what the
# compiler says and ends with the build's own status. A stand-in cmake plays the build.
set -uo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/build"
touch "$work/build/build.ninja"
cat > "$work/bin/cmake" <<'FAKE'
#!/usr/bin/env bash
echo "[1/2] Building CXX object a.o"
echo "a.cpp:1:1: error: expected ';'"
exit "${FAKE_BUILD_STATUS:-0}"
FAKE
chmod +x "$work/bin/cmake"

failures=0
check() { # <build status> <expected status> <expected progress lines>
  FAKE_BUILD_STATUS=$1 PATH="$work/bin:$PATH" MIRAVOLT_BUILD_DIR="$work/build" \
    "$repo/scripts/build" > "$work/out" 2>&1 < /dev/null
  local status=$?
  if [ "$status" -ne "$2" ]; then
    echo "build status $1: scripts/build ended with $status, not $2"; failures=$((failures + 1))
  fi
  if ! grep -q "error: expected ';'" "$work/out"; then
    echo "build status $1: the compiler's message was dropped"; failures=$((failures + 1))
  fi
  if grep -q '^\[1/2\]' "$work/out"; then
    echo "build status $1: the progress line was kept"; failures=$((failures + 1))
  fi
}
check 0 0
check 1 1
check 2 2
exit $((failures > 0))
