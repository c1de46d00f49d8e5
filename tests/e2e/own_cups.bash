# Sourced: a CUPS server of the test's own. own_cups_start DIR starts cupsd with every file it
# keeps in DIR (a new folder), listening on a socket there, file devices allowed, and points
# CUPS_SERVER at it once it answers; the client's own settings (lpoptions) go to a home in DIR,
# never the user's. own_cups_stop ends it. Administration programs are taken from /usr/sbin, which
# a user's PATH may lack.
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/own_process.bash"
own_cups_pid=
own_cups_start() {
    local dir=$1 cupsd=/usr/sbin/cupsd
    [[ -x $cupsd ]] || { echo "cupsd is not installed (package cups)" >&2; return 1; }
    mkdir -p "$dir"/{spool,cache,state,log,ppd,home} && chmod 755 "$dir" &&
        mkdir -m 1777 "$dir/tmp" && mkdir -m 777 "$dir/out" && chmod 700 "$dir/home" || return 1
    cat >"$dir/cupsd.conf" <<CONF
Listen $dir/cups.sock
LogLevel warn
Browsing No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
    {
        printf 'FileDevice Yes\nServerRoot %s\nRequestRoot %s/spool\nCacheDir %s/cache\n' \
            "$dir" "$dir" "$dir"
        printf 'StateDir %s/state\nTempDir %s/tmp\nErrorLog %s/log/error_log\n' "$dir" "$dir" "$dir"
        printf 'AccessLog %s/log/access_log\nPageLog %s/log/page_log\n' "$dir" "$dir"
        [[ $(id -u) == 0 ]] && printf 'User lp\nGroup lp\n'
    } >"$dir/cups-files.conf"
    "$cupsd" -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" &
    own_cups_pid=$!
    own_process "$own_cups_pid"
    for _ in $(seq 600); do
        [[ -S $dir/cups.sock ]] && break
        sleep 0.1
    done
    [[ -S $dir/cups.sock ]] || { echo "cupsd did not start: $(cat "$dir/log/error_log" 2>/dev/null)" >&2; return 1; }
    export CUPS_SERVER="$dir/cups.sock" HOME="$dir/home"
    export PATH="/usr/sbin:$PATH"
}
own_cups_stop() {
    [[ -n $own_cups_pid ]] || return 0
    signal_own TERM "$own_cups_pid"
    wait "$own_cups_pid" 2>/dev/null
    own_cups_pid=
}
