# Sourced by the scripts that start the installed programs: work_folder NAME makes the script's
# work folder $work (under $KSMTMP, removed at exit unless KEEP is set) and gives the programs a
# runtime folder and a registry of their own in it. The runtime folder holds the window's link
# cache files, which the link runner's lines name in a field split at blanks: where the work
# folder's path holds a blank, the runtime folder is one of its own in /tmp, removed with it.
work_folder() {
    work=$(mktemp -d "${KSMTMP:-/tmp}/$1.XXXXXX")
    if [[ $work == *" "* ]]; then
        XDG_RUNTIME_DIR=$(mktemp -d "/tmp/$1.XXXXXX")
    else
        XDG_RUNTIME_DIR="$work/xdg"
        mkdir -m 700 "$XDG_RUNTIME_DIR"
    fi
    trap '[[ -n ${KEEP:-} ]] || rm -rf "$work" "$XDG_RUNTIME_DIR"' EXIT
    export XDG_RUNTIME_DIR KSM_REGISTRY_DIR="$work/registry"
    mkdir -m 700 "$work/registry"
}
