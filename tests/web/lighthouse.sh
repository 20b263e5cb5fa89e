#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Lighthouse (npm, pinned in package.json) on a served page with Debian's Chromium:
# lighthouse.sh URL desktop|mobile REPORT.json
set -euo pipefail
url=$1 preset=$2 out=$3
root=$(cd "$(dirname "$0")/../.." && pwd)
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
flags="--headless --disable-gpu --no-first-run --disable-background-networking --disable-component-update"
flags+=" --disable-sync --user-data-dir=$profile"
[ "$(id -u)" = 0 ] && flags+=" --no-sandbox"
args=(--output=json --output-path="$out" --quiet --chrome-flags="$flags"
      --only-categories=performance,accessibility,best-practices,seo)
# The mobile preset's slower CPU and network are applied to the browser for real, not simulated
# from an unthrottled run: the simulation multiplies every main-thread task by four, and with it
# whatever the machine's other work stretched that task by, so on a busy two-core machine the same
# page scored 0.77-1.0 from run to run (total blocking time 17-1,074 ms), 0.96-0.98 applied.
if [ "$preset" = desktop ]; then args+=(--preset=desktop); else args+=(--throttling-method=devtools); fi
CHROME_PATH=/usr/bin/chromium "$root/node_modules/.bin/lighthouse" "$url" "${args[@]}"
