#!/usr/bin/env bash
# Installs the build tree into a DESTDIR and checks what a desktop and a shell find there: every
# file in its place, the desktop entry and the metadata valid and consistent with the program,
# the manual page naming every switch, and the completion offering the program's own names.
#   installed_files.sh BUILD-FOLDER
set -euo pipefail
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$tmp/dest" cmake --install "$build" --prefix /usr >/dev/null
root=$tmp/dest/usr
vidlume=$root/bin/vidlume
export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/.config XDG_DATA_HOME=$tmp/home/.local/share XDG_RUNTIME_DIR=$tmp/run
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"

applications=$root/share/applications/vidlume.desktop
servicemenu=$root/share/kio/servicemenus/vidlume.desktop
metainfo=$root/share/metainfo/org.vidlume.Vidlume.metainfo.xml
manual=$root/share/man/man1/vidlume.1.gz
completion=$root/share/bash-completion/completions/vidlume
guide=$root/share/doc/vidlume/README.md
for file in "$vidlume" "$applications" "$servicemenu" "$metainfo" "$manual" "$completion" "$guide"; do
  [[ -f $file ]] || fail "${file#"$tmp/dest"} is not installed"
done
[[ -x $vidlume && -x $servicemenu ]] || fail "the program and the service menu must be executable"

# One icon per size, each that size (the PNG header's width and height).
for size in 16 22 24 32 48 64 128 256 512; do
  icon=$root/share/icons/hicolor/${size}x${size}/apps/vidlume.png
  [[ -f $icon ]] || fail "no ${size}x${size} icon"
  read -r w h < <(od -An -tu1 -j16 -N8 "$icon" | awk '{ print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }')
  [[ "$w $h" == "$size $size" ]] || fail "the ${size}x${size} icon is ${w}x${h}"
done
# Each size is drawn, not one picture scaled: no two icons have the same bytes.
[[ $(md5sum "$root"/share/icons/hicolor/*/apps/vidlume.png | cut -d' ' -f1 | sort -u | wc -l) -eq 9 ]] || fail "icons repeat"

desktop-file-validate "$applications" || fail "desktop-file-validate"
appstreamcli validate --no-net "$metainfo" >"$tmp/appstream.log" || { cat "$tmp/appstream.log"; fail "appstreamcli validate"; }

# The installed program runs from another folder, and the metadata describes this build.
cd "$tmp"
version=$("$vidlume" --version | head -n 1) || fail "--version"
grep -q "<release version=\"${version#Vidlume }\"" "$metainfo" || fail "the metadata's release is not $version"
grep -q '<launchable type="desktop-id">vidlume.desktop</launchable>' "$metainfo" || fail "the metadata does not launch vidlume.desktop"

# Every action of the desktop entry and of the service menu starts the program with a target,
# format and profile it knows; both menus offer the same actions.
targets=$("$vidlume" --complete=targets) || fail "--complete=targets"
formats=$("$vidlume" --complete=formats) || fail "--complete=formats"
grep -qx "My Computer" <<<"$targets" || fail "no \"My Computer\" among the targets: $targets"
set +e
bogus=$("$vidlume" --complete=devices 2>/dev/null)
status=$?
set -e
[[ $status -eq 2 && -z $bogus ]] || fail "--complete=devices ended with $status and printed: $bogus"
actions() { grep '^Exec=' "$1" | grep -v '^Exec=vidlume %F$' | sort; }
diff <(actions "$applications") <(actions "$servicemenu") || fail "the desktop entry and the service menu differ"
[[ $(actions "$applications" | wc -l) -ge 5 ]] || fail "too few actions"
while IFS= read -r exec; do
  [[ $exec == 'Exec=vidlume "-sendto='* || $exec == 'Exec=vidlume -sendto='* ]] || fail "action does not start with -sendto: $exec"
  [[ $exec == *' %F' ]] || fail "action does not take the files: $exec"
  target=$(sed -E 's/^Exec=vidlume "?-sendto=([^"]*)"? .*/\1/; s/^Exec=vidlume -sendto=([^ ]*) .*/\1/' <<<"$exec")
  grep -qxF "$target" <<<"$targets" || fail "action's target \"$target\" is not one of: $targets"
  if [[ $exec == *-format=* ]]; then
    format=$(sed -E 's/.*"-format=([^"]*)".*/\1/' <<<"$exec")
    grep -qixF "$format" <<<"$formats" || fail "action's format \"$format\" is not one of: $formats"
  fi
done < <(actions "$applications")

# The manual renders, with its sections and every switch the program's usage text names.
MANWIDTH=100 man -l "$manual" >"$tmp/manual.txt" 2>"$tmp/manual.err" || { cat "$tmp/manual.err"; fail "man -l"; }
[[ ! -s $tmp/manual.err ]] || { cat "$tmp/manual.err"; fail "man -l warned"; }
for heading in NAME SYNOPSIS OPTIONS ENVIRONMENT "EXIT STATUS" FILES EXAMPLES; do
  grep -q "^$heading" "$tmp/manual.txt" || fail "the manual has no $heading"
done
set +e
usage=$("$vidlume" -no-such-switch 2>&1 >/dev/null)
status=$?
set -e
[[ $status -eq 2 ]] || fail "an unknown switch ended with $status, not 2"
switches=$(grep -oE '(^|[[ ])--?[a-z]+=?' <<<"$usage" | tr -d '[ ' | sort -u)
[[ -n $switches ]] || fail "no switches in the usage text: $usage"
for switch in $switches -- --version VIDLUME_DRIVES; do
  grep -qF -- "$switch" "$tmp/manual.txt" || fail "the manual does not name $switch"
done

# Completion: with the installed script sourced, the program is asked for the names.
complete_words() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _vidlume; printf "%s\n" "${COMPREPLY[@]}"' \
    _ "$completion" "$vidlume" "$@"
}
escaped() { while IFS= read -r name; do printf '%s%q\n' "$1" "$name"; done; }
# (words typed; the completions expected)
check() {
  local expected=$1; shift
  local got
  got=$(complete_words "$@")
  [[ $got == "$expected" ]] || fail "completing $* gave:
$got
expected:
$expected"
}
check "$(escaped -sendto= <<<"$targets")" -sendto=
check "$(escaped "" <<<"$targets")" -sendto = ""
check '-sendto=My\ Computer' -sendto=my
check 'Apple\ iPad' -sendto = "Apple iPa"
check "$(escaped -source= < <("$vidlume" --complete=sources))" -list -source=
check "$(escaped -profile= < <("$vidlume" "-sendto=My Computer" "-format=LAME MP3 Encoded Audio (MP3)" --complete=profiles))" \
  "-sendto=My Computer" "-format=LAME MP3 Encoded Audio (MP3)" -profile=
check '-format=LAME\ MP3\ Encoded\ Audio\ \(MP3\)' "-sendto=My Computer" -format=lame
check '-list' -li
# The MP3 format's profiles are not the MPEG-4 format's.
[[ $(complete_words "-format=LAME MP3 Encoded Audio (MP3)" -profile=) != *'Apple\ iPad'* ]] || fail "profiles not narrowed by -format"
[[ $(complete_words "-format=MPEG-4" -profile=) == *'-profile=Apple\ iPad'* ]] || fail "no iPad profile for MPEG-4"
echo "installed files ok"
