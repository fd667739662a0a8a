#!/usr/bin/env bash
# Writes the demo game that `make demo` publishes: the demo client as the
# game's executable and a few hundred generated resource files, with the
# needfirst list and the packs file that go with them.
#
#   tools/demogame/make_demo_game.sh DEMOCLIENT_EXE OUT_DIR
# OUT_DIR/game      the game folder (input of `lumora-tool publish`)
# OUT_DIR/needfirst the files the client needs before it can start
# OUT_DIR/packs     a first pack (the client and its interface) and a later one
set -euo pipefail
client=$1
out=$2
game=$out/game
rm -rf "$game"
mkdir -p "$game/data/system" "$game/data/xml" "$game/data/ui" "$game/data/map" "$game/data/sound" \
         "$game/data/text"

cp "$client" "$game/tovy.exe"

# Incompressible bytes, like the game's images and sounds.
blob() {  # blob NAME BYTES
  head -c "$2" /dev/urandom
}

for i in $(seq -w 1 20); do
  printf 'setting%s=%s\r\n' "$i" "$((10#$i * 7))" >"$game/data/system/config$i.ini"
done
for i in $(seq -w 1 120); do
  blob "ui$i" $((2048 + 10#$i * 97)) >"$game/data/ui/icon$i.png"
done
for i in $(seq -w 1 150); do
  blob "map$i" $((8192 + 10#$i * 331)) >"$game/data/map/tile$i.dat"
done
for i in $(seq -w 1 60); do
  blob "snd$i" $((4096 + 10#$i * 211)) >"$game/data/sound/effect$i.ogg"
done
for i in $(seq -w 1 30); do
  # Text compresses well: these go out LZARI-compressed.
  for n in $(seq 1 200); do printf '任务%s-%s: 前往主城, 与守卫交谈。\r\n' "$i" "$n"; done \
    >"$game/data/text/quest$i.txt"
done
# The scene list the idle download starts with.
{
  printf 'rem scene objects loaded ahead of the rest\r\n'
  for i in 001 002 003 004 005; do printf 'file=data\\sound\\effect%s.ogg\r\n' "$i"; done
} >"$game/data/xml/AdvLoadSceneObjects_t.txt"

# The client itself first: over an existing installation a changed client
# must be there before it starts.
printf '%s\n' "# what the client needs before it starts" "tovy.exe" "data/system/" "data/text/quest01.txt" \
  >"$out/needfirst"
printf '%s\n' "# NAME first|rest PATTERN..." "base first tovy.exe data/system/ data/ui/ data/xml/" \
  "maps rest data/map/" >"$out/packs"
