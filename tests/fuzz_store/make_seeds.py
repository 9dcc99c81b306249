#!/usr/bin/env python3
"""Writes the store fuzz target's seed corpus: stores laid out as a new file would be, with some
records, and damaged variants. Input format: mode byte, script length, script, file bytes."""
import os
import struct
import sys

SIZES = {0: 1, 1: 2, 2: 4, 10: 4, 11: 16, 12: 64, 13: 300, 14: 1000, 15: 5000}


def store(types, capacity=10, live=(), texts=None):
    n = len(types)
    head = bytearray(1354)
    head[0:8] = b"DATA0006"
    struct.pack_into("<H", head, 608, 1)
    struct.pack_into("<H", head, 674, 1)
    struct.pack_into("<HHHH", head, 1276, 2, n, capacity, 10)
    area = 1354 + 4 * n
    stride = 2 + sum(SIZES.get(t, 0) for t in types)
    table = bytearray()
    pos = area + 2
    for t in types:
        table += struct.pack("<HH", t, pos)
        pos += SIZES.get(t, 0)
    slots = bytearray(capacity * stride)
    for i, slot in enumerate(live):
        off = (slot - 1) * stride
        struct.pack_into("<H", slots, off, 10)
        if texts and types[0] >= 10:
            t = texts[i % len(texts)].encode()[: SIZES[types[0]]]
            slots[off + 2 : off + 2 + len(t)] = t
    body = bytes(head + table + slots)
    return body + bytes(max(0, 6354 - len(body)))


def tune_types():
    t = [14] + [12] * 8
    for _ in range(10):
        t += [2, 11, 2]
    return t + [2] * 7


def seed(mode, script, data):
    return bytes([mode, len(script)]) + bytes(script) + data


def main(out):
    os.makedirs(out, exist_ok=True)
    small = [12, 2, 0, 13]
    walk = [0, 3, 2, 1, 5, 2, 3, 1, 1, 4, 1, 7, 3, 0, 15, 6, 2, 0, 9, 3, 5, 8, 1, 2, 10, 0]
    grow = [3] * 12 + [4, 0, 4, 1, 5, 13, 12, 1, 15, 0]
    seeds = {
        "tune_new": seed(0, walk, store(tune_types(), live=[1])),
        "tune_disk": seed(1, walk, store(tune_types(), live=[1, 3, 4], texts=["/m/a.mp3", "/m/b.mp3"])),
        "small_records": seed(0, walk + grow, store(small, 60, live=[2, 5, 9, 33, 60],
                                                   texts=["Love", "Lovesong", "abc"])),
        "small_readonly": seed(4, walk, store(small, 20, live=[1, 2, 3], texts=["x"])),
        "small_disk_grow": seed(1, grow + walk, store(small, 10, live=range(1, 10), texts=["t"])),
        "capacity_beyond_file": seed(0, grow, store(small, 10, live=[1])[:1354 + 16] +
                                     bytes(200)),
        "repair_types": seed(2, walk + grow, store([15, 1, 11, 0], 10, live=[1, 2])),
        "one_byte_field": seed(0, grow + walk, store([0], 10, live=[1, 2, 3])),
        "field_count_zero": seed(0, walk, store(small)[:1278] + b"\0\0" + store(small)[1280:]),
        "short_header": seed(0, walk, store(small)[:900]),
        "bad_type": seed(0, walk, store([12, 7, 2])),
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus"))
