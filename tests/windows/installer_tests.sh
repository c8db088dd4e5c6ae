# shellcheck shell=bash
# shellcheck disable=SC2154  # version, WINTREE, DEMO: set by windows_tests.sh, which sources this
# Step 4 of windows_tests.sh, sourced by it after the viewer's part: the
# installer, vestrel-<version>-win64.msi of the Windows tree, in the same
# Wine prefix and X server, with its helpers (check, expect_picture, the
# Linux viewer's picture of the demo's first costume, $WORK/linux0.png).
#   1. msiexec /i /qn installs it for the user, without administrator
#      rights: the files that the build staged for it, byte for byte and
#      nothing else, under %LOCALAPPDATA%\Programs\Vestrel; the Start menu
#      entries of the viewer and the page; the .lec file type in HKCU
#      (Software\Classes, which Windows merges into HKCR for the user;
#      Wine 8 does not, so it is read where it was written);
#      with demo.lec, the Linux build's demo file, and a README.txt that
#      names it and quotes each command-line program's /? help;
#   2. the file type's open command, as the registry holds it with the
#      installed demo.lec for %1, starts the viewer, whose window shows the
#      first costume as the Linux viewer does;
#   3. msiexec /x /qn leaves nothing behind: every file and folder of the
#      prefix is as before the install (but for Windows Installer's own
#      folders, which every Windows has, left empty), and the registry
#      names neither Vestrel nor .lec any more.
# Each Wine command costs seconds on a busy machine, the first after the
# server ended most (it starts Wine's services anew): so the server is
# kept running (wineserver -p) until a fresh desktop is due, and one
# registry query reads every value of the file type.
# Needs: WINTREE, DEMO, version, WORK, WINEPREFIX.

echo "== the installer under msiexec"
MSI=$WINTREE/vestrel-$version-win64.msi
STAGE=$WINTREE/windows-installer/stage
for f in "$MSI" "$STAGE/vestrel.exe" "$STAGE/vestrel.html"; do [[ -e $f ]] || fail "$f missing"; done

# wine_out COMMAND...: what a Wine command prints, without carriage returns.
wine_out() { timeout "$WINE_TIMEOUT" wine "$@" 2>/dev/null | tr -d '\r'; }
# The registry's lines that name the product or the file type, as Wine
# keeps them on disk (it writes them there when its server ends: after
# wine_idle).
registry_lines() {
    cat "$WINEPREFIX/user.reg" "$WINEPREFIX/system.reg" | grep -i -e vestrel -e '\\\\\.lec\]' | sort || true
}
# Every file and folder of the prefix's drive C:, but for the folders that
# Windows Installer makes for itself on its first run (the cache of
# installed packages and of their icons), which Windows has anyway.
prefix_files() {
    (cd "$WINEPREFIX/drive_c" && find . | sort) |
        grep -v -x -e ./windows/Installer -e "./users/$(whoami)/AppData/Roaming/Microsoft/Installer" || true
}

# A server that runs already cannot be made persistent (wineserver -p
# fails): the last part's is ended first.
wine_idle
timeout "$WINE_TIMEOUT" wineserver -p || fail "wineserver -p: status $?"
mapfile -t folders < <(wine_out cmd /c 'echo %LOCALAPPDATA%& echo %APPDATA%')
local_app_data=${folders[0]:-} app_data=${folders[1]:-}
[[ $local_app_data == [A-Z]:\\* && $app_data == [A-Z]:\\* ]] || fail "no user folders: '$local_app_data' '$app_data'"
install_win="$local_app_data\\Programs\\Vestrel"
install_dir=$(winepath -u "$install_win" 2>/dev/null)
start_menu=$(winepath -u "$app_data\\Microsoft\\Windows\\Start Menu\\Programs" 2>/dev/null)
prefix_files >"$WORK/files-before.txt"

# msiexec MODE: msiexec /i or /x of the installer, quiet, with the end of
# its log shown on a failure.
msiexec() {
    local mode=$1 status=0 log=$WORK/msiexec-${1#/}.log
    rm -f "$log"
    timeout "$WINE_TIMEOUT" wine msiexec "$mode" "$(winepath -w "$MSI")" /qn '/l*v' "$(winepath -w "$log")" \
        >>"$WORK/wine.log" 2>&1 || status=$?
    ((status == 0)) || { echo "  msiexec $mode: status $status"; tr -d '\000\r' <"$log" | tail -n 30 || true; }
    return $status
}
check "msiexec /i installs it quietly for the user" msiexec /i

installed_files() {
    diff -r "$STAGE" "$install_dir" || { echo "  the installed files are not the staged ones"; return 1; }
}
check "the installed files are the staged ones, byte for byte" installed_files
# The demo file, to try the programs on, and the README that names it and
# quotes the help that each command-line program prints for /?.
demo_and_readme() {
    cmp "$install_dir/demo.lec" "$DEMO" || { echo "  demo.lec is not the Linux build's demo file"; return 1; }
    grep -qF 'open demo.lec' "$install_dir/README.txt" || { echo "  README.txt does not name demo.lec"; return 1; }
    local program
    for program in vestrel-export vestrel-import; do
        timeout "$WINE_TIMEOUT" wine "$install_dir/$program.exe" '/?' >"$WORK/$program.help" || return 1
        python3 - "$install_dir/README.txt" "$WORK/$program.help" <<'PY' || { echo "  README.txt lacks $program's help"; return 1; }
import sys
readme = open(sys.argv[1], "rb").read()
lines = open(sys.argv[2], "rb").read().decode().rstrip("\n").split("\n")
quoted = "\r\n".join("    " + line if line else "" for line in lines)
sys.exit(0 if ("\r\n" + quoted + "\r\n").encode() in readme else 1)
PY
    done
}
check "demo.lec, and the README that names it and holds the programs' help" demo_and_readme

# A shortcut names its target's path (Explorer's .lnk format keeps it as
# text).
shortcut_to() {  # shortcut_to NAME TARGET_FILE
    local lnk="$start_menu/$1.lnk"
    [[ -f $lnk ]] || { echo "  no $lnk"; ls "$start_menu"; return 1; }
    grep -qaF "$install_win\\$2" "$lnk" || { echo "  $lnk does not lead to $install_win\\$2"; return 1; }
}
check "a Start menu entry for the viewer" shortcut_to Vestrel vestrel.exe
check "a Start menu entry for the web page" shortcut_to "Vestrel web page" vestrel.html

# The (Default) value of every key of the user's classes, "KEY<tab>VALUE"
# a line, from one query.
wine_out reg query 'HKCU\Software\Classes' /s |
    awk '/^HKEY_/ { key = $0; next } sub(/^ +\(Default\) +REG_SZ +/, "") { print key "\t" $0 }' >"$WORK/classes.txt"
class_default() {  # class_default KEY: the value under HKCU\Software\Classes
    key="HKEY_CURRENT_USER\\Software\\Classes\\$1" awk -F '\t' '$1 == ENVIRON["key"] { print $2; found = 1 }
        END { exit !found }' "$WORK/classes.txt"
}
expect_value() {  # expect_value KEY VALUE
    local got
    got=$(class_default "$1") || { echo "  no value in $1"; return 1; }
    [[ $got == "$2" ]] || { echo "  $1: '$got', not '$2'"; return 1; }
}
file_type() {
    expect_value .lec Vestrel.LecFile &&
        expect_value Vestrel.LecFile 'LEC resource file' &&
        expect_value 'Vestrel.LecFile\DefaultIcon' "$install_win\\vestrel.exe,0" &&
        expect_value 'Vestrel.LecFile\shell\open\command' "\"$install_win\\vestrel.exe\" \"%1\""
}
check "the .lec file type: the viewer's icon and its open command" file_type

# A fresh desktop for the viewer; and the registry on disk, which the
# check of what uninstalling leaves reads, must show the install.
wine_idle
installed_registry() {
    registry_lines >"$WORK/registry-installed.txt"
    grep -qF '[Software\\Classes\\.lec]' "$WORK/registry-installed.txt" ||
        { echo "  the registry on disk shows nothing of the install"; return 1; }
}
check "the registry on disk holds the install's keys" installed_registry

# A double-click on a LEC file runs the type's open command with the file
# for %1: the command as the registry holds it, on the demo file installed
# beside the programs.
open_with_file_type() {
    local command line demo="$install_win\\demo.lec"
    command=$(class_default 'Vestrel.LecFile\shell\open\command') || return 1
    line=${command//%1/"$demo"}
    [[ $line =~ ^\"([^\"]+)\"\ \"([^\"]+)\"$ ]] || { echo "  cannot read the command '$line'"; return 1; }
    wine_start "$WORK" "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}"
    wine_find_desktop
    expect_picture "$WORK/linux0.png" file-type
}
check "the file type's open command shows the demo's first costume" open_with_file_type
if [[ -n ${VIEWER_PID:-} ]] && kill -0 "$VIEWER_PID" 2>/dev/null; then press_escape_to_exit; fi

check "msiexec /x uninstalls it quietly" msiexec /x
wine_idle
nothing_left() {
    local ok=0
    prefix_files >"$WORK/files-after.txt"
    diff "$WORK/files-before.txt" "$WORK/files-after.txt" || { echo "  files left or lost (above)"; ok=1; }
    registry_lines >"$WORK/registry-after.txt"
    [[ ! -s $WORK/registry-after.txt ]] || { echo "  registry entries left:"; head "$WORK/registry-after.txt"; ok=1; }
    return $ok
}
check "nothing is left: files, shortcuts, registry keys and values" nothing_left
