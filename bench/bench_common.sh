# Sourced by the load scripts: a scratch folder and the background processes
# ($pids) that an EXIT trap ends before removing the folder.

scratch=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
