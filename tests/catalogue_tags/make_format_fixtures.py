#!/usr/bin/python3
"""Writes FLAC, Ogg Vorbis, Opus, MP4 and WavPack fixtures into the folder given as argument:
the audio by sox and ffmpeg, the tags by python3-mutagen. The layout is Artist/Album/file, so
that an import with "Dir -> ID" has folder names to fall back on."""
import os
import shutil
import subprocess
import sys

from mutagen.flac import FLAC
from mutagen.mp4 import MP4
from mutagen.oggopus import OggOpus
from mutagen.oggvorbis import OggVorbis
from mutagen.wavpack import WavPack

out = sys.argv[1]
album = os.path.join(out, "Folder Artist", "Folder Album")
os.makedirs(album, exist_ok=True)
wav = os.path.join(out, "base.wav")
subprocess.run(["sox", "-n", "-r", "48000", "-c", "1", wav, "synth", "0.5", "sine", "440"],
               check=True)


def encode(name, *codec):
    path = os.path.join(album, name)
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-i", wav, *codec, path], check=True)
    return path


LONG = "Ünïcödé " * 12  # 96 characters, 168 bytes: longer than a record's text field

# Vorbis comments: several values of a field, the first counts.
p = encode("flac tune.flac", "-c:a", "flac")
f = FLAC(p)
f.delete()
f["TITLE"] = ["Mr. Blue Sky", "Second Title"]
f["ARTIST"] = "Electric Light Orchestra"
f["ALBUM"] = "Out of the Blue"
f["COMMENT"] = "A comment"
f.save()

p = encode("vorbis tune.ogg", "-c:a", "libvorbis", "-q:a", "0")
f = OggVorbis(p)
f.delete()
f["title"] = "Vorbis Title"
f["artist"] = LONG
f["album"] = "Ogg Album"
f["description"] = "Only a description"
f.save()

p = encode("opus tune.opus", "-c:a", "libopus", "-b:a", "24k")
f = OggOpus(p)
f.delete()
f["TITLE"] = "Opus Titel für Übermorgen"
f["ARTIST"] = "Opus Artist"
f["ALBUM"] = "日本語のアルバム"
f["COMMENT"] = "Opus comment"
f.save()

p = encode("mp4 tune.m4a", "-c:a", "aac", "-b:a", "32k")
f = MP4(p)
f.delete()
f["\xa9nam"] = "Vol. 2"
f["\xa9ART"] = "MP4 Artist"
f["\xa9alb"] = "MP4 Album"
f["\xa9cmt"] = "MP4 comment"
f.save()

p = encode("wavpack tune.wv", "-c:a", "wavpack")
f = WavPack(p)
f.delete()
f["Title"] = "WavPack Title"
f["Artist"] = "WavPack Artist"
f["Album"] = "WavPack Album"
f["Comment"] = "WavPack comment"
f.save()

# A FLAC file with a tag that holds none of the four texts: the folder names count.
p = encode("untagged flac.flac", "-c:a", "flac")
f = FLAC(p)
f.delete()
f["GENRE"] = "Rock"
f.save()

# Files that are not what their names promise: they keep the names from their paths.
shutil.copyfile(os.path.join(album, "flac tune.flac"), os.path.join(album, "cut flac.flac"))
with open(os.path.join(album, "cut flac.flac"), "r+b") as c:
    c.truncate(60)  # inside the stream information and the comments
shutil.copyfile(os.path.join(album, "vorbis tune.ogg"), os.path.join(album, "cut vorbis.ogg"))
with open(os.path.join(album, "cut vorbis.ogg"), "r+b") as c:
    c.truncate(100)  # inside the first page
shutil.copyfile(os.path.join(album, "mp4 tune.m4a"), os.path.join(album, "cut mp4.m4a"))
with open(os.path.join(album, "cut mp4.m4a"), "r+b") as c:
    c.truncate(40)
open(os.path.join(album, "empty.opus"), "wb").close()
# An MP3 with an ID3v2 title under a FLAC name.
with open(os.path.join(album, "mp3 named.flac"), "wb") as c:
    frame = b"TIT2" + (9).to_bytes(4, "big") + b"\0\0" + b"\0ID3 name"
    c.write(b"ID3\x03\0\0" + bytes([0, 0, 0, len(frame)]) + frame + b"\xff\xfb\x90\0" * 64)
os.remove(wav)
