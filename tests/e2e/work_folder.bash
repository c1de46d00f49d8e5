# Sourced by the scripts that start the installed programs: work_folder NAME makes the script's
# work folder $work (under $KSMTMP, removed at exit unless KEEP is set) and gives the programs a
# runtime folder and a registry of their own in it.
work_folder() {
    work=$(mktemp -d "${KSMTMP:-/tmp}/$1.XXXXXX")
    trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT
    export XDG_RUNTIME_DIR="$work/xdg" KSM_REGISTRY_DIR="$work/registry"
    mkdir -m 700 "$XDG_RUNTIME_DIR" "$work/registry"
}
