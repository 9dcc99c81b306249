#!/usr/bin/python3
"""Writes FLAC, Ogg Vorbis, Opus, MP4 and WavPack files carrying ratings and ReplayGain values
into the folder given as argument: the audio by sox and ffmpeg, the tags by python3-mutagen."""
import os
import subprocess
import sys

from mutagen.apev2 import APEv2
from mutagen.flac import FLAC
from mutagen.mp4 import MP4, MP4FreeForm
from mutagen.oggopus import OggOpus
from mutagen.oggvorbis import OggVorbis
from mutagen.wavpack import WavPack

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
wav = os.path.join(out, "base.wav")
subprocess.run(["sox", "-n", "-r", "48000", "-c", "1", wav, "synth", "0.3", "sine", "440"],
               check=True)


def encode(name, *codec):
    path = os.path.join(out, name)
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-i", wav, *codec, path], check=True)
    return path


def tag(cls, path, items):
    f = cls(path)
    f.delete()
    for key, value in items.items():
        f[key] = value
    f.save()


tag(FLAC, encode("fmps.flac", "-c:a", "flac"),
    {"TITLE": "F", "FMPS_RATING": "0.8", "REPLAYGAIN_TRACK_GAIN": "-7.25 dB",
     "REPLAYGAIN_TRACK_PEAK": "0.912"})
tag(FLAC, encode("none.flac", "-c:a", "flac"), {"TITLE": "N"})
tag(OggVorbis, encode("rating.ogg", "-c:a", "libvorbis", "-q:a", "0"),
    {"title": "V", "rating": "40", "replaygain_track_gain": "+1.50 dB"})
tag(OggVorbis, encode("stars.ogg", "-c:a", "libvorbis", "-q:a", "0"), {"RATING": "3"})
tag(OggOpus, encode("r128.opus", "-c:a", "libopus", "-b:a", "24k"),
    {"TITLE": "O", "R128_TRACK_GAIN": "-1536"})
p = encode("rate.m4a", "-c:a", "aac", "-b:a", "32k")
f = MP4(p)
f.delete()
f["\xa9nam"] = "M"
f["rate"] = "80"
f["----:com.apple.iTunes:replaygain_track_gain"] = [MP4FreeForm(b"-3.10 dB")]
f["----:com.apple.iTunes:REPLAYGAIN_TRACK_PEAK"] = [MP4FreeForm(b"0.5")]
f.save()
tag(WavPack, encode("ape.wv", "-c:a", "wavpack"),
    {"Title": "W", "REPLAYGAIN_TRACK_GAIN": "-2.00 dB", "FMPS_RATING": "1.0"})
# An MP3 whose gain lies in an APE tag at its end, as gain tools write it, after ffmpeg's ID3v2.
a = APEv2()
a["REPLAYGAIN_TRACK_GAIN"] = "-4.00 dB"
a["REPLAYGAIN_TRACK_PEAK"] = "0.75"
a.save(encode("ape gain.mp3", "-c:a", "libmp3lame"))
os.remove(wav)
