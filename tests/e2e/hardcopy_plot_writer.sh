#!/usr/bin/env bash
# The plot writer's polygon splitter and drawing operations through hpgl2_probe, read back by an
# HP-GL/2 reader and an even-odd filler (tests/e2e/hardcopy_plot_writer.py).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/hardcopy_plot_writer.py"
