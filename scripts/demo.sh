#!/usr/bin/env bash
# The main job on a fresh machine: installs what is needed, builds, and runs `vistrel demo` on the
# bundled screenshot and element tree in examples/ (with a live part in headless Chromium), then
# says where its HTML report is. Shares build/ with scripts/test.sh: the same options, so neither
# rebuilds what the other built.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
echo "demo: building in build/ (a first build takes about 15 minutes on 2 cores; later ones seconds)" >&2
scripts/build.sh build -DVISTREL_WERROR=ON
exec build/cli/vistrel demo --examples "$PWD/examples" --report "$PWD/build/demo-report"
