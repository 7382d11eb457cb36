#!/usr/bin/env bash
# Times the interactive report run over the generated corpus, driven in tmux as a person would
# (Main, Tag All, FILE with a typed name, Ok), side by side with `quillet report` over the same
# files, and prints the ratio. A benchmark, not a test: the figures depend on the machine.
#
# Usage: bench/interactive_bench.sh [MEGABYTES]   (default 100; the corpus is kept under build/)
set -euo pipefail
# shellcheck source=bench/prepare.sh
source "$(dirname "$0")/prepare.sh" "${1:-100}"

exec python3 "$top/bench/interactive_bench.py" "$quillet" "$corpus"
