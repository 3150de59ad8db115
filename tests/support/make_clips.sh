#!/usr/bin/env bash
# Generates the small camcorder-like clips the media tests use, into the folder given.
# Clips already there are kept, so a second run costs nothing. INSERT_CAMERA_DATE is the
# tests' tool (tests/support/insert_camera_date.cpp) that writes a camera's recording date;
# TS_MUTATE the mutation tool (fuzz/mutation/ts_mutate.cpp) that damages a recording's clock.
set -euo pipefail

clips=${1:?usage: make_clips.sh FOLDER INSERT_CAMERA_DATE}
insert_camera_date=${2:?usage: make_clips.sh FOLDER INSERT_CAMERA_DATE TS_MUTATE}
ts_mutate=${3:?usage: make_clips.sh FOLDER INSERT_CAMERA_DATE TS_MUTATE}
mkdir -p "$clips"
cd "$clips"

ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

# Writes through a temporary name so an interrupted run never leaves half a clip.
make() {
  local name=$1
  shift
  [[ -s "$name" ]] && return 0
  local partial="partial.$name"
  if ! "$@" "$partial"; then
    rm -f "$partial"
    echo "could not make $name" >&2
    return 1
  fi
  mv "$partial" "$name"
}

tone_51="aevalsrc=0.3*sin(2*PI*440*t)|0.3*sin(2*PI*550*t)|0.3*sin(2*PI*660*t)|0.1*sin(2*PI*60*t)|0.3*sin(2*PI*770*t)|0.3*sin(2*PI*880*t):s=48000:c=5.1"
tone_stereo="aevalsrc=0.3*sin(2*PI*440*t)|0.3*sin(2*PI*660*t):s=48000:c=stereo"
h264_high=(-c:v libx264 -preset veryfast -profile:v high -pix_fmt yuv420p -b:v 3M -g 12)
m2ts=(-f mpegts -mpegts_m2ts_mode 1 -muxdelay 1.2)

avchd() {
  ff -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=3" -f lavfi -i "$tone_51" -t 3 \
    "${h264_high[@]}" -c:a ac3 -b:a 448k "${m2ts[@]}" "$1"
}

interlaced() {
  ff -f lavfi -i "testsrc2=size=1920x1080:rate=30000/1001:duration=3" -f lavfi -i "$tone_stereo" \
    -t 3 "${h264_high[@]}" -flags +ildct+ilme -x264-params tff=1 \
    -c:a ac3 -b:a 192k "${m2ts[@]}" "$1"
}

anamorphic() {
  ff -f lavfi -i "testsrc2=size=1440x1080:rate=25:duration=2" -f lavfi -i "$tone_stereo" -t 2 \
    -vf setsar=4/3 "${h264_high[@]}" -c:a ac3 -b:a 192k "${m2ts[@]}" "$1"
}

short_part() {
  ff -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=2" -f lavfi -i "$tone_51" -t 2 \
    "${h264_high[@]}" -c:a ac3 -b:a 448k "${m2ts[@]}" "$1"
}

# Two recordings joined byte for byte: the time stamps of the second jump back.
joined() {
  cat short_part.mts short_part.mts >"$1"
}

# A bitmap subtitle in the Blu-ray PGS format: one 64x16 box shown from 0.5 s to 1.5 s.
pgs_subtitle() {
  local out=$1
  bytes() { printf "$(printf '\\x%02x' "$@")"; }
  segment() {  # pts(90 kHz) type payload-bytes...
    local pts=$1 type=$2
    shift 2
    local size=$#
    bytes 0x50 0x47 $((pts >> 24 & 255)) $((pts >> 16 & 255)) $((pts >> 8 & 255)) $((pts & 255)) \
      0 0 0 0 "$type" $((size >> 8)) $((size & 255))
    (($# == 0)) || bytes "$@"
  }
  local rle=() line
  for line in $(seq 16); do rle+=(0x00 0xC0 0x40 0x01 0x00 0x00); done
  local ods_length=$((4 + ${#rle[@]}))
  {
    segment 45000 0x16 0x07 0x80 0x04 0x38 0x10 0x00 0x01 0x80 0x00 0x00 0x01 \
      0x00 0x00 0x00 0x00 0x03 0x00 0x03 0xE8
    segment 45000 0x17 0x01 0x00 0x03 0x00 0x03 0xE8 0x00 0x40 0x00 0x10
    segment 45000 0x14 0x00 0x00 0x00 0x10 0x80 0x80 0x00 0x01 0xEB 0x80 0x80 0xFF
    segment 45000 0x15 0x00 0x00 0x00 0xC0 0x00 0x00 $ods_length 0x00 0x40 0x00 0x10 "${rle[@]}"
    segment 45000 0x80
    segment 135000 0x16 0x07 0x80 0x04 0x38 0x10 0x00 0x02 0x00 0x00 0x00 0x00
    segment 135000 0x17 0x01 0x00 0x03 0x00 0x03 0xE8 0x00 0x40 0x00 0x10
    segment 135000 0x80
  } >"$out"
}

# 1080i50 as many camcorders record it: the container rate reads 50 while pictures come at 25,
# the sound starts a little before the picture, and a subtitle stream rides along.
subtitled() {
  pgs_subtitle subtitle.sup
  ff -itsoffset 0.2 -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=2" \
    -f lavfi -i "$tone_stereo" -f sup -i subtitle.sup -map 0:v -map 1:a -map 2:s -t 2.2 \
    "${h264_high[@]}" -flags +ildct+ilme -x264-params tff=1 \
    -bsf:v h264_metadata=tick_rate=100 -c:a ac3 -b:a 192k -c:s dvbsub -streamid 2:0x1200 \
    "${m2ts[@]}" "$1"
}

# The moving picture the interlaced clips are made from, 50 whole pictures a second; the tests
# make it again to score a deinterlaced result against it.
moving_50p="testsrc2=size=1920x1080:rate=50:duration=1.2"

# 1080i50 top field first, as camcorders record it: each field is a picture of the 50p
# original, the top field from the even ones.
interlaced_50() {
  ff -f lavfi -i "$moving_50p" -f lavfi -i "$tone_stereo" -t 1.2 \
    -vf "tinterlace=mode=interleave_top,setfield=tff" "${h264_high[@]}" -flags +ildct+ilme \
    -x264-params tff=1 -c:a ac3 -b:a 192k "${m2ts[@]}" "$1"
}

# Camcorders' progressive modes inside interlaced streams, small enough to be quick and large
# enough for idet: whole pictures stored as fields (25p in 50i top field first, 30p in 60i
# bottom field first), 24p spread over 60i by 3:2 pulldown, and a recording joined from a
# 25p part and a 50i part. Each is made from the moving picture its test scores against.
interlaced_stream=("${h264_high[@]}" -b:v 6M -flags +ildct+ilme)
progressive_25_in_50i() {
  ff -f lavfi -i "testsrc2=size=960x540:rate=25:duration=1.2" -vf setfield=tff \
    "${interlaced_stream[@]}" -x264-params tff=1 "${m2ts[@]}" "$1"
}
progressive_30_in_60i() {
  ff -f lavfi -i "testsrc2=size=960x540:rate=30000/1001:duration=1.2" -vf setfield=bff \
    "${interlaced_stream[@]}" -x264-params bff=1 "${m2ts[@]}" "$1"
}
pulldown_24_in_60i() {
  ff -f lavfi -i "testsrc2=size=960x540:rate=24000/1001:duration=1.5" \
    -vf "telecine=first_field=top,setfield=tff" "${interlaced_stream[@]}" -x264-params tff=1 \
    "${m2ts[@]}" "$1"
}
# 24p telecined to 60i, as a camera's 24p mode in a 60i stream is, in the coding and with the
# field first that the arguments name. Told nothing (telecine's pictures carry no order), an
# x264 stream says top first whatever the pictures show.
telecined_24() {  # top|bottom h264|h264_told|mpeg2 output
  local first=$1 coding=$2 parity=${1:0:1}ff top=0
  [[ $first == top ]] && top=1
  local picture=(-f lavfi -i "testsrc2=size=720x480:rate=24000/1001:duration=2")
  case $coding in
    h264) ff "${picture[@]}" -vf "telecine=first_field=$first" "${interlaced_stream[@]}" \
      "${m2ts[@]}" "$3" ;;
    h264_told) ff "${picture[@]}" -vf "telecine=first_field=$first,setfield=$parity" \
      "${interlaced_stream[@]}" -x264-params "$parity=1" "${m2ts[@]}" "$3" ;;
    mpeg2) ff "${picture[@]}" -vf "telecine=first_field=$first,setfield=$parity" \
      -c:v mpeg2video -b:v 8M -g 12 -flags +ildct+ilme -top "$top" "${m2ts[@]}" "$3" ;;
  esac
}
# 24p coded as whole pictures, with 3:2 pulldown by the pictures' repeat-field flags alone.
pulldown_by_flags() {
  ff -f lavfi -i "testsrc2=size=720x480:rate=24000/1001:duration=2" "${h264_high[@]}" -b:v 6M \
    -x264-params pulldown=32:fake-interlaced=1:tff=1 "${m2ts[@]}" "$1"
}
# The 25p part's fields come from the same 50p picture twice, so both fields of a frame show
# one instant; the 50i part's come from two.
progressive_then_interlaced() {  # [size whole-seconds interlaced-seconds] output
  local size=960x540 whole=0.8 moving=0.8
  (($# == 4)) && { size=$1 whole=$2 moving=$3; shift 3; }
  ff -f lavfi -i "testsrc2=size=$size:rate=50:duration=$(awk -v a="$whole" -v b="$moving" 'BEGIN { print a + b }')" -filter_complex \
    "[0]split[a][b];[a]trim=end=$whole,fps=25,fps=50[whole];[b]trim=start=$whole,setpts=PTS-STARTPTS[moving];[whole][moving]concat,tinterlace=mode=interleave_top,setfield=tff" \
    "${interlaced_stream[@]}" -x264-params tff=1 "${m2ts[@]}" "$1"
}

# Fields woven into whole pictures by a codec and a container that say nothing about fields.
woven_fields() {
  ff -f lavfi -i "testsrc2=size=720x576:rate=50:duration=1.2" -vf tinterlace=mode=interleave_top \
    -c:v mpeg4 -q:v 2 -f avi "$1"
}

# Two interlaced recordings of different sizes joined byte for byte: the pictures change size
# part way.
resized_interlaced() {
  local out=$1 size
  for size in 720x576 1440x1080; do
    ff -f lavfi -i "testsrc2=size=$size:rate=50:duration=0.6" -f lavfi -i "$tone_stereo" -t 0.6 \
      -vf "tinterlace=mode=interleave_top,setfield=tff" "${h264_high[@]}" -flags +ildct+ilme \
      -x264-params tff=1 -c:a ac3 -b:a 192k "${m2ts[@]}" "part.$size.mts"
  done
  cat part.720x576.mts part.1440x1080.mts >"$out"
  rm part.720x576.mts part.1440x1080.mts
}

# What the audio and video passes leave for the mux pass: 16-bit stereo sound, picture alone.
tone_wav() {
  ff -f lavfi -i "$tone_stereo" -t 3 -c:a pcm_s16le -f wav "$1"
}

video_only() {
  ff -f lavfi -i "testsrc2=size=640x480:rate=25:duration=3" -c:v msmpeg4v2 -b:v 1M -f avi "$1"
}

# A white flash and a 1 kHz beep at the same instants, 1 s, 2 s, ... after the sound starts,
# with the picture starting 80 ms after the sound as camcorders record. One clip per sound
# codec a recording may carry.
flash_beep() {
  local codec=("${@:1:$#-1}") out=${*: -1}
  ff -itsoffset 0.08 -f lavfi \
    -i "color=c=black:s=640x360:r=25:d=4.92,drawbox=c=white:t=fill:enable='eq(mod(n+2\,25)\,0)'" \
    -f lavfi -i "aevalsrc='0.5*sin(2*PI*1000*t)*lt(mod(t\,1)\,0.05)*gte(t\,0.5)':s=48000:c=stereo:d=5" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 25 "${codec[@]}" "${m2ts[@]}" "$out"
}

# Long enough to show how a file interleaves picture and sound: 32 s, small pictures.
long_clip() {
  ff -f lavfi -i "testsrc2=size=640x360:rate=25:duration=32" -f lavfi -i "$tone_stereo" -t 32 \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -b:v 1M -g 25 -c:a ac3 -b:a 192k "${m2ts[@]}" "$1"
}

# Key pictures 10 s apart, as some cameras write them: a stretch of a few seconds cut out of
# the middle holds none. Usage: long_gop SECONDS OUTPUT
long_gop() {
  ff -f lavfi -i "testsrc2=size=640x360:rate=25:duration=$1" -f lavfi -i "$tone_stereo" -t "$1" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -b:v 1M -g 250 -keyint_min 250 \
    -sc_threshold 0 -c:a ac3 -b:a 192k "${m2ts[@]}" "$2"
}

# A recording with a picture and no sound.
silent() {
  ff -f lavfi -i "testsrc2=size=640x360:rate=25:duration=2" -c:v libx264 -preset veryfast \
    -pix_fmt yuv420p -g 25 "${m2ts[@]}" "$1"
}

# The flash/beep clip with bytes of its AC-3 frames damaged here and there.
damaged_sound() {
  ff -i flash_beep.mts -map 0 -c copy -bsf:a noise=amount=3000 "${m2ts[@]}" "$1"
}

# A 500 Hz tone whose sound changes part way, a second a stretch: one small recording made of
# transport streams of the same streams (the same PIDs, and tables of a new version for the
# demuxer to read), their clocks following on. Arguments: codec and rate of each stretch.
changing_sound() {
  local out=${!#} stretch=0 parts=()
  while (($# > 1)); do
    local codec=$1 rate=$2 part="partial.stretch$stretch.$out"
    shift 2
    ff -f lavfi -i "testsrc2=size=160x120:rate=25:duration=1" \
      -f lavfi -i "sine=frequency=500:sample_rate=$rate" -t 1 -c:v libx264 -preset veryfast \
      -pix_fmt yuv420p -g 25 -bf 0 -c:a "$codec" -ar "$rate" -ac 2 -streamid 0:0x1011 \
      -streamid 1:0x1100 "${m2ts[@]}" -output_ts_offset "$stretch" -tables_version "$stretch" \
      "$part"
    parts+=("$part")
    stretch=$((stretch + 1))
  done
  cat "${parts[@]}" >"$out"
  rm -f "${parts[@]}"
}

# A camcorder's recording with the recording date in its picture stream, as a Panasonic
# camera in India would write it.
undated() {
  ff -f lavfi -i "testsrc2=size=640x360:rate=25:duration=2" -f lavfi -i "$tone_stereo" -t 2 \
    "${h264_high[@]}" -c:a ac3 -b:a 192k "${m2ts[@]}" "$1"
}
dated() {
  "$insert_camera_date" undated.mts "$1" 2021-01-17T17:33:17+05:30
}
placed() {
  "$insert_camera_date" undated.mts "$1" 2021-01-17T17:33:17+05:30 -33.8568,151.2153,58
}

# A shot of a day out: a white flash and a beep together 0.4 s after its first picture, the
# picture starting 80 ms after the sound as camcorders record, and the camera's date.
# Usage: day_shot SECONDS SIZE RATE DATE SOUND-OPTIONS... OUTPUT
day_shot() {
  local seconds=$1 size=$2 rate=$3 date=$4 out=${*: -1}
  local codec=("${@:5:$#-5}")
  local undated="undated.$out" sound_seconds flash
  sound_seconds=$(awk "BEGIN { print $seconds + 0.08 }")
  flash=$(awk "BEGIN { split(\"$rate\", r, \"/\"); print int(0.4 * r[1] / (r[2] ? r[2] : 1) + 0.5) }")
  ff -itsoffset 0.08 -f lavfi \
    -i "color=c=black:s=$size:r=$rate:d=$seconds,drawbox=c=white:t=fill:enable='eq(n\,$flash)'" \
    -f lavfi -i "aevalsrc='0.5*sin(2*PI*1000*t)*between(t\,0.48\,0.53)':s=48000:c=stereo:d=$sound_seconds" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 25 "${codec[@]}" "${m2ts[@]}" "$undated"
  "$insert_camera_date" "$undated" "$out" "$date"
  rm -f "$undated"
}

# The smallest recording: 64x64 H.264 and stereo AC-3 for half a second, in 188-byte packets.
tiny() {
  ff -f lavfi -i "testsrc2=size=64x64:rate=25:duration=0.5" -f lavfi -i "$tone_stereo" -t 0.5 \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 12 -c:a ac3 -b:a 128k -f mpegts "$1"
}

# One changed field of the picture stream's timing claims a picture every 2 s, not 40 ms.
bad_timing() {
  ff -f lavfi -i "testsrc2=size=320x240:rate=25:duration=3" -f lavfi -i "$tone_stereo" -t 3 \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 12 -bsf:v h264_metadata=tick_rate=1 \
    -c:a ac3 -b:a 128k "${m2ts[@]}" "$1"
}

# The shots of the test cards (tests/support/card_writer): pictures without reordering, so that
# a card can be cut at any key frame. The first has key frames at 1 s, 1.96 s and 2 s, where
# the card cuts it, repeating the picture at 1.96 s at the second cut.
card_shot() {
  ff -f lavfi -i "testsrc2=size=320x240:rate=25:duration=3" -f lavfi -i "$tone_stereo" -t 3 \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -bf 0 -g 250 -sc_threshold 0 -forced-idr 1 \
    -force_key_frames 1,1.96,2 -c:a ac3 -b:a 128k "${m2ts[@]}" "$1"
}
# A white picture and a beep at each whole second, where the card's files are cut: picture and
# sound can be checked at the start and at each join.
card_sync() {
  ff -f lavfi -i "color=c=black:s=320x240:r=25:d=3,drawbox=c=white:t=fill:enable='eq(mod(n\,25)\,0)'" \
    -f lavfi -i "aevalsrc='0.5*sin(2*PI*1000*t)*lt(mod(t\,1)\,0.05)':s=48000:c=stereo:d=3" -t 3 \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -bf 0 -g 250 -sc_threshold 0 -forced-idr 1 \
    -force_key_frames 1,1.96,2 -c:a ac3 -b:a 128k "${m2ts[@]}" "$1"
}
card_shot_lpcm() {
  ff -f lavfi -i "testsrc2=size=320x240:rate=25:duration=2" -f lavfi -i "$tone_stereo" -t 2 \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -bf 0 -g 25 -c:a pcm_bluray "${m2ts[@]}" "$1"
}

# A small Blu-ray recording whose subtitle stream is PGS, as Blu-ray camcorders write it.
pgs_subtitled() {
  pgs_subtitle subtitle.sup
  ff -f lavfi -i "testsrc2=size=160x120:rate=25:duration=2" -f lavfi -i "$tone_stereo" \
    -i subtitle.sup -map 0:v -map 1:a -map 2:s -t 2 \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -bf 0 -g 25 -c:a ac3 -b:a 128k -c:s copy \
    "${m2ts[@]}" "$1"
}

# Blu-ray LPCM at 16 and at 24 bits (the encoder takes 32-bit samples for 24): one second of a
# tone whose samples use every bit, under a small picture.
lpcm_bits() {
  local sample_format=$1 out=$2
  ff -f lavfi -i "testsrc2=size=160x120:rate=25:duration=1" \
    -f lavfi -i "aevalsrc=0.3*sin(2*PI*441*t)|0.2*sin(2*PI*661*t):s=48000:c=stereo" -t 1 \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -bf 0 -g 25 \
    -sample_fmt "$sample_format" -c:a pcm_bluray "${m2ts[@]}" "$out"
}

truncated() {
  head -c $(($(stat -c %s avchd.mts) * 3 / 5 + 77)) avchd.mts >"$1"
}
empty() { : >"$1"; }
first_2000() { head -c 2000 avchd.mts >"$1"; }
# Only the stream tables, a PAT and a PMT naming a picture and sound that never come.
tables_only() {
  ff -i short_part.mts -map 0 -c copy -t 0.5 -f mpegts partial.tables.ts
  dd if=partial.tables.ts of="$1" bs=188 skip=1 count=2 status=none
  rm -f partial.tables.ts
}
# Damaged clocks, each against the same clean 2 s recording.
clock_clean() {
  ff -f lavfi -i "testsrc2=size=320x240:rate=25:duration=2" -f lavfi -i "sine=f=440:r=48000:d=2" \
    -ac 2 -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 12 -c:a ac3 -b:a 128k "${m2ts[@]}" "$1"
}
# The sound's time stamps an hour ahead of the picture's.
sound_hour_late() {
  ff -f lavfi -i "testsrc2=size=320x240:rate=25:duration=2" \
    -itsoffset 3600 -f lavfi -i "sine=f=440:r=48000:d=2" \
    -ac 2 -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 12 -c:a ac3 -b:a 128k "${m2ts[@]}" "$1"
}
# Half a megabyte of zeros after the last packet, as a card's unused space copied along.
trailing_zeros() {
  cat clock_clean.mts >"$1"
  head -c 524288 /dev/zero >>"$1"
}
# The picture's later parameter sets claim a picture every 164 s; its time stamps stay 40 ms
# apart. The same packets muxed twice, with and without the change, spliced at the middle.
later_timing() {
  ff -i clock_clean.mts -c copy "${m2ts[@]}" partial.timing_kept.mts
  ff -i clock_clean.mts -c copy -bsf:v h264_metadata=tick_rate=1/82 "${m2ts[@]}" \
    partial.timing_changed.mts
  local half=$(($(stat -c %s partial.timing_kept.mts) / 384 * 192))
  head -c "$half" partial.timing_kept.mts >"$1"
  tail -c +$((half + 1)) partial.timing_changed.mts >>"$1"
  rm -f partial.timing_kept.mts partial.timing_changed.mts
}
# The picture's time stamps an hour ahead of the sound's, which is the camera's LPCM.
picture_hour_late_lpcm() {
  ff -itsoffset 3600 -f lavfi -i "testsrc2=size=320x240:rate=25:duration=2" \
    -f lavfi -i "sine=f=440:r=48000:d=2" -ac 2 -c:v libx264 -preset veryfast -pix_fmt yuv420p \
    -g 12 -c:a pcm_bluray "${m2ts[@]}" "$1"
}
# The sound's time stamps 30 s behind the picture's.
sound_early() {
  ff -itsoffset 30 -f lavfi -i "testsrc2=size=320x240:rate=25:duration=2" \
    -f lavfi -i "sine=f=440:r=48000:d=2" \
    -ac 2 -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 12 -c:a ac3 -b:a 128k "${m2ts[@]}" "$1"
}
# A clock that steps back every few units and goes on from there, the picture's or the
# sound's; the seed picks steps of seconds. The clean recording's clock starts 10 minutes in,
# as a camera's may, so that the steps do not wrap it below zero.
clock_back() {
  local kind=$1 seed=$2 out=$3
  ff -i clock_clean.mts -map 0 -c copy -output_ts_offset 600 "${m2ts[@]}" partial.clock_later.mts
  "$ts_mutate" "$kind" "$seed" partial.clock_later.mts "$out"
  rm -f partial.clock_later.mts
}
# What cameras that write MP4 and MOV record: H.264 and H.265, 8 and 10 bit, 4:2:0 and 4:2:2,
# up to 2160p (a few pictures of it). Small pictures elsewhere: the card reader and the
# conversions treat a 10-bit 4:2:2 picture alike at any size.
movie() {  # size seconds pixel-format codec-options... -- sound-options... output
  local size=$1 seconds=$2 pixels=$3
  shift 3
  local video=() sound=()
  while [[ $1 != -- ]]; do video+=("$1"); shift; done
  shift
  while (($# > 1)); do sound+=("$1"); shift; done
  ff -f lavfi -i "testsrc2=size=$size:rate=25:duration=$seconds" -f lavfi -i "$tone_stereo" \
    -t "$seconds" -pix_fmt "$pixels" "${video[@]}" "${sound[@]}" "$1"
}
x265_quiet=(-c:v libx265 -preset ultrafast -x265-params log-level=error:keyint=12 -tag:v hvc1)
x264_movie=(-c:v libx264 -preset veryfast -bf 0 -g 12)

# A scene a camera splits at its file-size limit: a white flash and a beep at 1, 2 and 3 s, a key
# picture there alone, so that the card writer cuts the files where the flashes are and picture
# and sound can be checked at each join.
movie_flash_beep() {
  ff -f lavfi -i "color=c=black:s=320x180:r=25:d=4,drawbox=c=white:t=fill:enable='eq(mod(n\,25)\,0)*gt(n\,0)'" \
    -f lavfi -i "aevalsrc='0.5*sin(2*PI*1000*t)*lt(mod(t\,1)\,0.05)*gte(t\,0.5)':s=48000:c=stereo:d=4" -t 4 \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -bf 0 -g 25 -sc_threshold 0 -c:a aac -b:a 96k "$1"
}
# A camera's MOV in a codec that MP4 does not hold.
movie_prores() {
  ff -f lavfi -i "testsrc2=size=160x90:rate=25:duration=0.4" -f lavfi -i "$tone_stereo" -t 0.4 \
    -c:v prores_ks -profile:v 0 -pix_fmt yuv422p10le -c:a pcm_s16le "$1"
}

# A flat 10-bit grey a quarter of a step above an 8-bit one (513 of 1023: 128.25 of 255), kept
# whole: an 8-bit result keeps it only by dithering between 128 and 129.
movie_grey_10bit() {
  ff -f lavfi -i "color=c=black:s=64x64:r=25:d=0.2" -f lavfi -i "$tone_stereo" -t 0.2 \
    -vf "format=yuv422p10le,geq=lum=513:cb=512:cr=512" -c:v libx264 -qp 0 -pix_fmt yuv422p10le \
    -c:a pcm_s16le "$1"
}

not_media() { printf 'These are notes about a holiday, not a recording.\n%.0s' $(seq 40) >"$1"; }

make avchd.mts avchd
make movie_h264.mp4 movie 320x180 2 yuv420p "${x264_movie[@]}" -- -c:a aac -b:a 96k
make movie_h264_10bit_422.mov movie 320x180 2 yuv422p10le "${x264_movie[@]}" -- -c:a pcm_s16le
make movie_h265_10bit_422.mp4 movie 320x180 2 yuv422p10le "${x265_quiet[@]}" -- -c:a aac -b:a 96k
make movie_h265_2160p.mp4 movie 3840x2160 0.2 yuv422p10le "${x265_quiet[@]}" -- -c:a aac -b:a 96k
make movie_scene.mp4 movie 320x180 4 yuv420p "${x264_movie[@]}" -- -c:a aac -b:a 96k
make movie_flash_beep.mp4 movie_flash_beep
make movie_prores.mov movie_prores
make movie_grey_10bit.mov movie_grey_10bit
make interlaced.m2ts interlaced
make anamorphic.mts anamorphic
make short_part.mts short_part
make joined.mts joined
make subtitled.mts subtitled
make interlaced_50.mts interlaced_50
make woven_fields.avi woven_fields
make progressive_25_in_50i.mts progressive_25_in_50i
make progressive_30_in_60i.mts progressive_30_in_60i
make pulldown_24_in_60i.mts pulldown_24_in_60i
make pulldown_by_flags.mts pulldown_by_flags
for coding in h264 h264_told mpeg2; do
  for first in top bottom; do
    make "telecined_${first}_$coding.mts" telecined_24 "$first" "$coding"
  done
done
make progressive_then_interlaced.mts progressive_then_interlaced
# Long enough for the survey to spread its stretches, small enough to be quick.
make long_progressive_then_interlaced.mts progressive_then_interlaced 480x272 6 10.4
make resized_interlaced.mts resized_interlaced
make tone.wav tone_wav
make video_only.avi video_only
make flash_beep.mts flash_beep -c:a ac3 -b:a 192k
make flash_beep_lpcm.m2ts flash_beep -c:a pcm_bluray
make flash_beep_aac.mts flash_beep -c:a aac -b:a 160k
make long.mts long_clip
make long_gop_16.mts long_gop 16
make long_gop_30.mts long_gop 30
make silent.mts silent
make damaged_sound.mts damaged_sound
make ac3_48_44_32.m2ts changing_sound ac3 48000 ac3 44100 ac3 32000
make ac3_32.m2ts changing_sound ac3 32000 ac3 32000 ac3 32000
make lpcm_48_96_48.m2ts changing_sound pcm_bluray 48000 pcm_bluray 96000 pcm_bluray 48000
make ac3_aac_lpcm.m2ts changing_sound ac3 48000 aac 48000 pcm_bluray 48000
make aac_48_44_32.m2ts changing_sound aac 48000 aac 44100 aac 32000
make undated.mts undated
make dated.mts dated
make placed.mts placed
make tiny.ts tiny
make bad_timing.mts bad_timing
make card_shot.mts card_shot
make day_morning.mts day_shot 1.2 320x180 25 2021-01-17T09:05:00+05:30 -c:a ac3 -b:a 192k
make day_noon.m2ts day_shot 1.6 320x180 25 2021-01-17T12:20:30+05:30 -c:a pcm_bluray
make day_evening.mts day_shot 2 320x180 25 2021-01-17T17:33:17+05:30 -c:a ac3 -b:a 192k
make day_wide.mts day_shot 1.2 480x270 25 2021-01-17T13:00:00+05:30 -c:a ac3 -b:a 192k
# 30000/1001 pictures a second and sound at 44.1 kHz, as a camera set for another country.
make day_ntsc.mts day_shot 1.2 320x180 30000/1001 2021-01-17T14:00:00+05:30 -c:a ac3 -b:a 192k \
  -ar 44100
make next_day.mts day_shot 1 320x180 25 2021-01-18T08:00:00+05:30 -c:a ac3 -b:a 192k
make card_shot_lpcm.m2ts card_shot_lpcm
make pgs_subtitled.m2ts pgs_subtitled
make lpcm_16bit.m2ts lpcm_bits s16
make lpcm_24bit.m2ts lpcm_bits s32
make card_sync.mts card_sync
make truncated.mts truncated
make empty.mts empty
make first_2000.mts first_2000
make tables_only.mts tables_only
make not_media.mts not_media
make clock_clean.mts clock_clean
make sound_hour_late.mts sound_hour_late
make trailing_zeros.mts trailing_zeros
make later_timing.mts later_timing
make picture_hour_late_lpcm.m2ts picture_hour_late_lpcm
make sound_early.mts sound_early
make picture_clock_back.mts clock_back picture-clock-back 4
make sound_clock_back.mts clock_back sound-clock-back 1
make first_picture_late.mts clock_back first-picture-late 1
