#!/usr/bin/env bash
# Writes the seed inputs of the fuzz targets into the folder given, one folder per target.
# The media seeds are made with the ffmpeg tool; seeds already there are kept.
set -euo pipefail

seeds=${1:?usage: fuzz_seeds.sh FOLDER}
mkdir -p "$seeds"/{cli_options,settings_file,ac3_wav,engine_job,card_sidecar}
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

# Command lines: arguments separated by zero bytes.
args() { local name=$1; shift; printf '%s\0' "$@" | head -c -1 >"$seeds/cli_options/$name"; }
args preset --preset "DVD PAL" --output-dir /tmp a.mts
args options --format mp4 --size 640x480 --fps 29.97 --video-bitrate 1200 --audio-bitrate 128 \
  --aspect 4/3 b.mts
args equals --format=wmv --size=1280x720 -- -odd.mts
args help --help
args version --version

# Settings files: the section, key and value the target writes, each ended by a backslash and
# one more character, then the file's content.
printf 'output\\\nformat\\\nAvi\\\n[output]\nfps=25\nvideobitrate=9000\naudiobitrate=256\naspect=16/9\nsize=1280x720\nformat=MPG2\npreview=1\nsavemode=0\noutputfolder=/tmp\n[general]\nfirstlaunch=1\ndealio=True\n' \
  >"$seeds/settings_file/config"
printf 'General\\\nDEALIO\\\nFalse\\\n; comment\n[ General ]\n  dealio = True  \n[output]\r\nfps=-12x\r\n' \
  >"$seeds/settings_file/spaces"

# A card's text files: an XAVC S clip's sidecar, its clip index and a card copy's manifest.
cat >"$seeds/card_sidecar/sidecar" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<NonRealTimeMeta xmlns="urn:schemas-professionalDisc:nonRealTimeMeta:ver.2.20">
	<Duration value="50"/>
	<CreationDate value="2024-06-01T10:15:00+02:00"/>
	<Device manufacturer="Sony" modelName="ILCE-7M4" serialNo="4294967295"/>
</NonRealTimeMeta>
XML
cat >"$seeds/card_sidecar/index" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<MediaProfile xmlns="http://xmlns.sony.net/pro/metadata/mediaprofile" version="2.20">
	<Contents><Material uri="./CLIP/C0001.MP4" type="MP4"/></Contents>
</MediaProfile>
XML
printf '%064d  PRIVATE/M4ROOT/CLIP/C0001.MP4
\%064d  odd\\name\nline
%064d *DCIM/x' 1 2 3 \
  >"$seeds/card_sidecar/manifest"

# AC-3: a first byte above 31 means no size limit; 1 cuts the WAV at 4096 bytes.
tone="aevalsrc=0.3*sin(2*PI*440*t)|0.3*sin(2*PI*660*t):s=48000:c=stereo"
if [[ ! -s "$seeds/ac3_wav/stereo" ]]; then
  ff -f lavfi -i "$tone" -t 0.2 -c:a ac3 -b:a 128k -f ac3 "$seeds/ac3_wav/stereo.ac3"
  { printf '\xff'; cat "$seeds/ac3_wav/stereo.ac3"; } >"$seeds/ac3_wav/stereo"
  { printf '\x01'; cat "$seeds/ac3_wav/stereo.ac3"; } >"$seeds/ac3_wav/stereo_cut"
  ff -f lavfi -i "aevalsrc=0.1*sin(2*PI*440*t):s=44100:c=5.1" -t 0.1 -c:a ac3 -b:a 384k -f ac3 \
    "$seeds/ac3_wav/surround.ac3"
  { printf '\xff'; cat "$seeds/ac3_wav/surround.ac3"; } >"$seeds/ac3_wav/surround"
  rm "$seeds/ac3_wav/"*.ac3
fi

# Recordings: 64x64 H.264 and AC-3 for half a second, in 188 and 192-byte packets. The first
# byte picks the output format, by its position in the format list (the seeds of a shorter
# list are made again).
if [[ ! -s "$seeds/engine_job/h264" ]]; then
  video="testsrc2=size=64x64:rate=25:duration=0.5"
  encode=(-t 0.5 -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 12 -c:a ac3 -b:a 128k -f mpegts)
  ff -f lavfi -i "$video" -f lavfi -i "$tone" "${encode[@]}" "$seeds/engine_job/plain.ts"
  ff -f lavfi -i "$video" -f lavfi -i "$tone" "${encode[@]}" -mpegts_m2ts_mode 1 \
    "$seeds/engine_job/camera.m2ts"
  index=0
  for format in avi flv mp4 h264 mpg1 mpg2 wmv; do
    recording=$seeds/engine_job/plain.ts
    ((index % 2 == 0)) || recording=$seeds/engine_job/camera.m2ts
    { printf "\\x$(printf %02x $index)"; cat "$recording"; } >"$seeds/engine_job/$format"
    index=$((index + 1))
  done
  rm "$seeds/engine_job/plain.ts" "$seeds/engine_job/camera.m2ts"
fi
