#!/usr/bin/python3
"""Writes the tag fixtures into the folder given as argument, with the real tagging tools:
lame (the audio and its LAME marker), id3v2 (id3lib) and python3-mutagen."""
import os
import shutil
import subprocess
import sys

from mutagen.id3 import ID3, TIT1, TIT2, TPE1, TALB, COMM

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
base = os.path.join(out, "base.mp3")
wav = os.path.join(out, "base.wav")
subprocess.run(["sox", "-n", "-r", "22050", "-c", "1", wav, "synth", "0.3", "sine", "440"],
               check=True)
subprocess.run(["lame", "--quiet", "-m", "m", "-V", "9", wav, base], check=True)
os.remove(wav)


def copy(name):
    path = os.path.join(out, name)
    shutil.copyfile(base, path)
    return path


def mutagen_tag(name, version, encoding, frames):
    path = copy(name)
    tags = ID3()
    for f in frames:
        tags.add(f)
    tags.save(path, v2_version=version, v1=0)
    return path


def id3v1_block(title, artist, album, year, comment):
    def field(b, n):
        return b[:n].ljust(n, b"\0")
    return (b"TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + field(year, 4) +
            field(comment, 30) + b"\xff")


# ID3v2.3 by id3lib, Latin-1, with its ID3v1 copy left off.
p = copy("v23_id3v2tool.mp3")
subprocess.run(["id3v2", "-2", "-t", "Plain Title", "-a", "Plain Artist", "-A", "Plain Album",
                "-c", "desc:Tool comment:eng", p], check=True)

# ID3v1 only, by id3lib.
p = copy("v1_id3v2tool.mp3")
subprocess.run(["id3v2", "-1", "-t", "V1 Title", "-a", "V1 Artist", "-A", "V1 Album",
                "-y", "1999", "-c", "V1 comment", p], check=True)

# UTF-16 with byte-order marks in 2.3, and a comment with a description.
mutagen_tag("v23_utf16.mp3", 3, 1, [
    TIT2(encoding=1, text="Привет Мир"), TPE1(encoding=1, text="日本語のアルバム"),
    TALB(encoding=1, text="Ñandú & Łódź"),
    COMM(encoding=1, lang="eng", desc="note", text="Ελληνικά σχόλια")])

# UTF-8 and UTF-16BE in 2.4.
mutagen_tag("v24_utf8.mp3", 4, 3, [
    TIT1(encoding=3, text="Grouping"), TIT2(encoding=3, text="naïve résumé"),
    TPE1(encoding=3, text="Café Müller"), TALB(encoding=3, text="Smörgåsbord #2"),
    COMM(encoding=3, lang="eng", desc="", text="plain comment")])
mutagen_tag("v24_utf16be.mp3", 4, 2, [
    TIT2(encoding=2, text="Ελληνικά"), TPE1(encoding=2, text="Artist BE")])

# A title of more than 300 bytes with frames after it, in both versions.
long_title = ("Long " * 60) + "End"
for version in (3, 4):
    mutagen_tag("v2%d_long.mp3" % version, version, 0, [
        TIT2(encoding=0, text=long_title), TPE1(encoding=0, text="After Artist"),
        TALB(encoding=0, text="After Album"),
        COMM(encoding=0, lang="eng", desc="d", text="After comment")])

# An ID3v2 tag followed by an ID3v1 tag that says otherwise: only the first is read.
p = mutagen_tag("v23_and_v1.mp3", 3, 0, [TIT2(encoding=0, text="V2 Title")])
with open(p, "ab") as f:
    f.write(id3v1_block(b"V1 Title", b"V1 Artist", b"", b"", b""))

# ID3v1 whose title fills all 30 bytes, with trailing spaces in the artist, in Latin-1.
p = copy("v1_full.mp3")
with open(p, "ab") as f:
    f.write(id3v1_block(b"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", b"Spaces   ", b"Caf\xe9",
                        b"2001", b"Comment 30 bytes long exactly!"))

# ID3v1 holding UTF-8 (kept as it is).
p = copy("v1_utf8.mp3")
with open(p, "ab") as f:
    f.write(id3v1_block("Müller".encode(), b"", b"", b"", b""))

# No tag at all: the encoder's output as it is.
copy("untagged.mp3")
os.remove(base)
