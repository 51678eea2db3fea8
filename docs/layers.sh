#!/usr/bin/env bash
# The link graph of the package's own targets as CMake has it (cmake --graphviz), to check the
# picture of the layers in docs/architecture.md against the build: one line per target with the
# targets it links, the build's tools (the resource compiler, the icon and picture makers) left
# out. The configuration is one of its own, without the tests, in build-layers/; the whole graph
# is left there as targets.dot for Graphviz (dot -Tsvg build-layers/targets.dot).
#
#   docs/layers.sh
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-layers
mkdir -p "$dir"
cat >"$dir/CMakeGraphVizOptions.cmake" <<'EOF'
set(GRAPHVIZ_EXTERNAL_LIBS FALSE)
set(GRAPHVIZ_GENERATE_PER_TARGET FALSE)
set(GRAPHVIZ_GENERATE_DEPENDERS FALSE)
EOF
cmake -S . -B "$dir" -G Ninja -DKQ_BUILD_TESTS=OFF --graphviz="$dir/targets.dot" >/dev/null
# Each edge line of the graph ends in a comment "// <target> -> <dependency>".
sed -n 's|.*// \([A-Za-z0-9_]*\) -> \([A-Za-z0-9_]*\)$|\1 \2|p' "$dir/targets.dot" |
  grep -Ev ' (kqrc|kqicon|alphamaker_banner|procres)$' | sort -u |
  awk '$1 != last { if (last != "") print line; line = $1 ":"; last = $1 } { line = line " " $2 }
       END { if (last != "") print line }'
