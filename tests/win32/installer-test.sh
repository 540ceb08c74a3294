#!/usr/bin/env bash
# The Windows installer, silently under Wine: built from packaging/
# installer.nsi with this build's two programs, installed with /S, checked
# (files, Start-menu shortcuts, the Add/Remove Programs entry with version
# and size), the installed quillmere-export.exe run, uninstalled with /S,
# and nothing of it may be left. Then once more, with the user's log in the
# install folder and uninstall.exe held open while the uninstaller's copy
# tries to delete it (as the original, still running, holds it on a fast
# machine): uninstall.exe still goes, and the folder stays with the log.
#
# The installer users get is a 32-bit program holding both builds, which
# installs the 64-bit programs only on 64-bit Windows. The 32-bit build tests
# that installer as shipped, in its 32-bit prefix: the 32-bit programs go in,
# the 64-bit ones and their shortcut stay out. The 64-bit build makes it for
# amd64 with its own programs in both places and checks that both go in.
# usage: installer-test.sh SOURCE_DIR GUI_DIR ARCH WIZARD_EXE EXPORT_EXE HOLD_FILE_EXE
set -euo pipefail
src=$1
gui=$2
arch=$3
wizard=$4
export_exe=$5
hold_file=$6
fail() { echo "FAIL: $*" >&2; exit 1; }
wine_run() { "$src/tests/win32/wine-gui.sh" run "$gui" "$arch" "$@"; }

work=$(mktemp -d)
holder=""
cleanup() {
    [[ -z $holder ]] || kill "$holder" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/stage/win32" "$work/stage/win64"
for place in win32 win64; do
    cp "$wizard" "$work/stage/$place/quillmere-wizard.exe"
    cp "$export_exe" "$work/stage/$place/quillmere-export.exe"
done
cp "$src/ui/win32/Wizard.ico" "$work/stage/"
target=()
[[ "$arch" == win64 ]] && target=(-DTARGET=amd64-unicode)
version=$(sed -n 's/^project([^)]* VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
makensis -V2 "${target[@]}" -DVERSION="$version" -DSTAGE="$work/stage" \
    -DOUTFILE="$work/QuillmereExportWizard-setup.exe" "$src/packaging/installer.nsi" >"$work/makensis.log" 2>&1 ||
    { cat "$work/makensis.log" >&2; fail "makensis"; }

users="$gui/prefix/drive_c/users/$(id -un)"
instdir="$users/AppData/Local/Programs/Quillmere Export Wizard"
menu="$users/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Quillmere Export Wizard"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\QuillmereExportWizard'
# What a failed earlier run left in the prefix goes first, so that nothing
# below can be satisfied by it.
rm -rf "$instdir" "$menu"
wine_run reg delete "$key" /f </dev/null >/dev/null 2>&1 || true
[[ ! -e "$instdir" ]] || fail "already installed: $instdir"

install() {
    wine_run "$work/QuillmereExportWizard-setup.exe" /S </dev/null >"$work/setup.log" 2>&1 || fail "setup.exe /S"
    for f in quillmere-wizard.exe quillmere-export.exe uninstall.exe; do
        [[ -f "$instdir/$f" ]] || fail "not installed: $f"
    done
}

# The uninstaller runs a copy of itself from the temporary directory and
# returns at once; the copy removes the Start-menu folder after the install
# folder: wait for that, then for the registry entry it removes last.
await_uninstalled() {
    local _
    for _ in $(seq 120); do
        [[ -e "$instdir/uninstall.exe" || -e "$menu" ]] || break
        sleep 0.5
    done
    for _ in $(seq 20); do
        wine_run reg query "$key" </dev/null >/dev/null 2>&1 || return 0
        sleep 0.5
    done
    fail "Add/Remove Programs entry left after uninstall"
}

install
[[ -f "$menu/Quillmere Export Wizard.lnk" ]] || fail "no Start-menu shortcut"
shortcut64="$menu/Quillmere Export Wizard (Sage v30 and later, 64-bit).lnk"
if [[ "$arch" == win64 ]]; then
    for f in x64/quillmere-wizard.exe x64/quillmere-export.exe; do
        [[ -f "$instdir/$f" ]] || fail "not installed: $f"
    done
    [[ -f "$shortcut64" ]] || fail "no Start-menu shortcut to the 64-bit wizard"
else
    [[ ! -e "$instdir/x64" ]] || fail "64-bit programs installed on 32-bit Windows"
    [[ ! -e "$shortcut64" ]] || fail "a shortcut to the 64-bit wizard on 32-bit Windows"
fi
entry=$(wine_run reg query "$key" </dev/null 2>/dev/null | tr -d '\r')
for value in "DisplayName    REG_SZ    Quillmere Export Wizard" \
    "DisplayVersion    REG_SZ    $version" "QuietUninstallString    REG_SZ"; do
    [[ "$entry" == *"$value"* ]] || fail "Add/Remove Programs entry lacks '$value': $entry"
done
size=$(sed -n 's/.*EstimatedSize *REG_DWORD *\(0x[0-9a-fA-F]*\).*/\1/p' <<<"$entry")
[[ -n "$size" ]] && ((size > 100)) || fail "EstimatedSize '$size' (KB)"

# The installed command line runs.
help=$(wine_run "$instdir/quillmere-export.exe" --help </dev/null 2>/dev/null | tr -d '\r')
[[ "$help" == "usage: quillmere-export"* ]] || fail "installed quillmere-export --help: $help"

wine_run "$instdir/uninstall.exe" /S </dev/null >"$work/uninstall.log" 2>&1 || fail "uninstall /S"
await_uninstalled
[[ ! -e "$instdir" ]] || fail "left after uninstall: $(find "$instdir")"
[[ ! -e "$menu" ]] || fail "Start-menu folder left after uninstall"

# Again, with the wizard's log in the folder, and uninstall.exe held until
# the uninstaller's copy has removed the programs and tried it.
install
printf 'the log of an earlier run\r\n' >"$instdir/WizardDebug.log"
mkfifo "$work/release"
wine_run "$hold_file" "Z:${instdir//\//\\}\\uninstall.exe" <"$work/release" >"$work/hold.out" 2>&1 &
holder=$!
exec 9>"$work/release"
for _ in $(seq 100); do
    grep -q held "$work/hold.out" 2>/dev/null && break
    kill -0 "$holder" 2>/dev/null || fail "hold-file: $(cat "$work/hold.out")"
    sleep 0.1
done
grep -q held "$work/hold.out" || fail "hold-file did not take uninstall.exe"
# Nothing but the test may hold the release pipe open (Wine's processes
# pass their descriptors on to the processes they start).
wine_run "$instdir/uninstall.exe" /S </dev/null >"$work/uninstall.log" 2>&1 9>&- || fail "uninstall /S (held)"
for _ in $(seq 120); do
    [[ -e "$instdir/quillmere-export.exe" ]] || break
    sleep 0.5
done
[[ ! -e "$instdir/quillmere-export.exe" ]] || fail "the uninstaller did not remove the programs"
sleep 1
[[ -e "$instdir/uninstall.exe" ]] || fail "uninstall.exe went while it was held"
exec 9>&-
wait "$holder" || fail "hold-file: $(cat "$work/hold.out")"
holder=""
await_uninstalled
left=$(cd "$instdir" 2>/dev/null && find . -mindepth 1 | sort | tr '\n' ' ')
[[ "$left" == "./WizardDebug.log " ]] || fail "after uninstalling with the log in the folder, left: '$left'"
[[ ! -e "$menu" ]] || fail "Start-menu folder left after uninstall"
rm -rf "$instdir"
echo "installer: installed, ran, uninstalled cleanly (estimated size $((size)) KB); uninstall.exe went once released, the folder stayed with the log"
