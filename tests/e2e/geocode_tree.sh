# Sourced by the geocoding wizard's tests: a test installation in $work/tree (the build's, with
# a batch directory holding an "Openany.ksb" that does nothing and the stand-in rectification program as
# KSMBIN's "ksswarp" unless NO_KSSWARP is set), exported as KESTRUM.
mkdir -p "$work/tree/batch" "$work/tree/bin/linux"
for d in "$KESTRUM"/*; do
    case $(basename "$d") in batch | bin) ;; *) ln -s "$d" "$work/tree/" ;; esac
done
for d in "$KESTRUM"/bin/*; do [[ $(basename "$d") == linux ]] || ln -s "$d" "$work/tree/bin/"; done
for f in "$KESTRUM"/bin/linux/*; do
    [[ $(basename "$f") == ksswarp ]] || ln -s "$f" "$work/tree/bin/linux/"
done
if [[ -z ${NO_KSSWARP:-} ]]; then
    ln -s "$KESTRUM_TEST_BIN/fake_ksswarp_bin/ksswarp" "$work/tree/bin/linux/ksswarp"
fi
if [[ -d $KESTRUM/batch ]]; then cp "$KESTRUM"/batch/* "$work/tree/batch/"; fi
echo '$opened = 1' >"$work/tree/batch/Openany.ksb"
export KESTRUM="$work/tree"
