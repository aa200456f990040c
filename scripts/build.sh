#!/usr/bin/env bash
# Builds one configuration: build.sh [main|release|asan|fuzz|tsa]
#   main  build/       everything, developer switch on (the test build)
#   asan  build-asan/  store, dispatcher and tools with ASan+UBSan
#   fuzz  build-fuzz/  the libFuzzer targets, with clang
#   release build-release/  the shipped till (developer switch off)
#   tsa   build-tsa/   store, dispatcher and tools with clang, lock contracts
#                      (-Wthread-safety) and every warning as an error
set -euo pipefail
cd "$(dirname "$0")/.."
kind="${1:-main}"
jobs="$(nproc)"
case "$kind" in
  main)    dir=build;         args=(-DKESTROVA_DEVELOPER=ON) ;;
  release) dir=build-release; args=(-DKESTROVA_DEVELOPER=OFF -DCMAKE_BUILD_TYPE=Release) ;;
  asan)    dir=build-asan;    args=(-DKESTROVA_SANITIZE=ON -DKESTROVA_SHELL=OFF -DKESTROVA_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug) ;;
  fuzz)    dir=build-fuzz;    args=(-DKESTROVA_FUZZ=ON -DKESTROVA_SHELL=OFF -DKESTROVA_BENCH=OFF
                                    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  tsa)     dir=build-tsa;     args=(-DKESTROVA_THREAD_SAFETY=ON -DKESTROVA_SHELL=OFF -DKESTROVA_BENCH=OFF
                                    -DCMAKE_BUILD_TYPE=Debug -DKESTROVA_DEVELOPER=ON
                                    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  *) echo "usage: build.sh [main|release|asan|fuzz|tsa]" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" -G Ninja "${args[@]}" >/dev/null
cmake --build "$dir" -j "$jobs"
