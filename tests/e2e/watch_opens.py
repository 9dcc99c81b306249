#!/usr/bin/env python3
"""watch_opens.py LOG DIR...: appends "DIR/NAME" to LOG for every file opened in the folders,
until killed. The end-to-end test reads it to see which tunes the program read."""
import ctypes, os, struct, sys

IN_OPEN = 0x20
libc = ctypes.CDLL("libc.so.6", use_errno=True)
fd = libc.inotify_init()
if fd < 0:
    sys.exit(1)
watches = {}
for d in sys.argv[2:]:
    wd = libc.inotify_add_watch(fd, d.encode(), IN_OPEN)
    if wd >= 0:
        watches[wd] = d
with open(sys.argv[1], "a", buffering=1) as log:
    while True:
        buf = os.read(fd, 65536)
        i = 0
        while i + 16 <= len(buf):
            wd, mask, cookie, length = struct.unpack_from("iIII", buf, i)
            name = buf[i + 16:i + 16 + length].rstrip(b"\0").decode(errors="replace")
            i += 16 + length
            if name:
                log.write(os.path.join(watches.get(wd, "?"), name) + "\n")
