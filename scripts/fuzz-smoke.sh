#!/usr/bin/env bash
# CI smoke test: every fuzz target for a short fixed time; fails on any crash.
set -euo pipefail
cd "$(dirname "$0")/.."
exec bash scripts/fuzz.sh "${FUZZ_SMOKE_SECONDS:-20}"
