#!/bin/sh
# The platform plays the operating system and knows nothing of the package above it: no port,
# registry key, messenger object, file extension or text of the printer family's package may
# appear in its code (its own tests may set such names up, as a machine would have them).
# Usage: package_names.sh <platform source folder>
dir=${1:?usage: package_names.sh <platform source folder>}
pattern='KQV|KQ-3|Polytint|PLVM|FPort|qdv6|qdtr|kqdata|ZyoTyu|SetupLangID|SOFTWARE\\\\Veltrin|Veltrin KQ'
found=$(grep -rnIE "$pattern" "$dir" --exclude-dir=tests --exclude-dir=fuzz)
if [ -n "$found" ]; then
  echo "the platform names the package:"
  printf "%s\n" "$found"
  exit 1
fi
echo "the platform names nothing of the package"
