#!/usr/bin/env bash
# The link graph of the package's own targets as CMake has it (cmake --graphviz), to check the
# picture of the layers in docs/architecture.md against the build: one line per target with the
# targets it links, the build's tools (the resource compiler, the icon and picture makers) left
# out. The configuration is one of its own, without the tests, in build-layers/; the whole graph
# is left there as targets.dot for Graphviz (dot -Tsvg build-layers/targets.dot).
#
# First it checks devlink's floors, lowest first: base (errors, packet framing, model codes,
# device id), transport, records, command, capi (the C interface). A folder's files include only
# its own floor and the floors below it, except that records stands beside command and transport
# and uses only base; the public header devlink/devlink.h (the C records' layouts) is open to all.
# An include against the floors is printed with its file and line and the script fails.
#
#   docs/layers.sh
set -euo pipefail
cd "$(dirname "$0")/.."
declare -A allowed=(
  [base]="base"
  [transport]="base transport"
  [records]="base records"
  [command]="base transport records command"
  [capi]="base transport records command capi"
)
wrong=0
for floor in "${!allowed[@]}"; do
  while IFS=: read -r file line folder; do
    case " ${allowed[$floor]} " in
      *" $folder "*) ;;
      *) echo "devlink/$floor may not include $folder/: $file:$line" >&2; wrong=1 ;;
    esac
  done < <(grep -nE '^#include "(base|transport|records|command|capi)/' devlink/"$floor"/*.h devlink/"$floor"/*.cpp 2>/dev/null |
    sed -E 's|^([^:]*):([0-9]*):#include "([a-z]*)/.*|\1:\2:\3|')
done
if [ "$wrong" != 0 ]; then exit 1; fi
echo "devlink floors: base < transport < command < capi, records beside command on base alone"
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
