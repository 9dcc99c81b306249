// Writes tune catalogues for tests and benchmarks straight in the record file's format, so that
// catalogues of tens of thousands of records are made in a moment (allocating them one by one
// would scan the slots for every record).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "catalogue/tune_schema.h"
#include "core/app_state.h"
#include "store/store.h"

namespace vantro::testing {

struct TuneSpec {
  std::string path;
  std::string name;
  std::string artist;
  std::string album;
  std::array<std::uint32_t, kUserCount> values{};  // rating value per user
  std::array<std::uint32_t, kUserCount> scores{};  // current score per user
  std::uint32_t offensive = 0;
  std::uint32_t playCount = 0;
  std::uint32_t status = StatusLive;
};

inline TuneSpec Tune(std::string path, std::uint32_t value, std::uint32_t score = 0,
                     std::string artist = "Artist") {
  TuneSpec t;
  t.path = std::move(path);
  t.name = "Title of " + t.path;
  t.artist = std::move(artist);
  t.album = "Album";
  t.values.fill(value);
  t.scores.fill(score);
  return t;
}

// Writes the catalogue at path: slot 1 the blank live record, then one slot per tune, in order.
// Returns false when the file cannot be written.
inline bool WriteCatalogue(const std::string& path, const std::vector<TuneSpec>& tunes) {
  // Take the header and field table from a catalogue made by the program itself.
  SetText(State().SourcePath, path.c_str());
  if (CreateTuneCatalogue() == 0) return false;
  CloseStore(kStoreToken);
  std::vector<char> head;
  {
    std::ifstream in(path, std::ios::binary);
    head.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (head.size() < kTuneRecordArea) return false;
  head.resize(kTuneRecordArea);
  auto word = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(head[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(head[at + 1])) << 8;
  };
  auto offsetOf = [&](std::uint32_t field) {
    return word(kHeaderSize + 4 * (field - 1) + 2) - kTuneRecordArea;
  };

  const std::uint32_t used = static_cast<std::uint32_t>(tunes.size()) + 1;
  const std::uint32_t capacity = std::max<std::uint32_t>(10, (used + 9) / 10 * 10);
  if (capacity > kMaxCapacity) return false;
  head[kCapacityOffset] = static_cast<char>(capacity & 0xFF);
  head[kCapacityOffset + 1] = static_cast<char>(capacity >> 8);

  std::vector<char> area(std::size_t{capacity} * kTuneStride, 0);
  auto put16 = [&](std::size_t at, std::uint32_t v) {
    area[at] = static_cast<char>(v & 0xFF);
    area[at + 1] = static_cast<char>((v >> 8) & 0xFF);
  };
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) area[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  auto putText = [&](std::size_t at, const std::string& text, std::size_t size) {
    std::memcpy(area.data() + at, text.data(), std::min(text.size(), size));
  };
  put16(0, StatusLive);  // the blank record
  for (std::size_t i = 0; i < tunes.size(); ++i) {
    const TuneSpec& t = tunes[i];
    const std::size_t slot = (i + 1) * kTuneStride;
    put16(slot, t.status);
    putText(slot + offsetOf(FieldPath), t.path, 1000);
    putText(slot + offsetOf(FieldName), t.name, 64);
    putText(slot + offsetOf(FieldArtist), t.artist, 64);
    putText(slot + offsetOf(FieldAlbum), t.album, 64);
    for (std::uint32_t u = 0; u < kUserCount; ++u) {
      put32(slot + offsetOf(ValueFieldOf(u)), t.values[u]);
      put32(slot + offsetOf(CurrentFieldOf(u)), t.scores[u]);
    }
    put32(slot + offsetOf(FieldOffensive), t.offensive);
    put32(slot + offsetOf(FieldPlayCount), t.playCount);
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(head.data(), static_cast<std::streamsize>(head.size()));
  out.write(area.data(), static_cast<std::streamsize>(area.size()));
  return static_cast<bool>(out);
}

// Reads a number field of a slot of the catalogue at path (opens and closes it).
inline std::uint32_t ReadNumberAt(const std::string& path, std::uint32_t slot,
                                  std::uint32_t field) {
  if (OpenStore(path.c_str(), 0) == 0) return 0xFFFFFFFFu;
  const std::uint32_t v = ReadNumber(kStoreToken, slot, field);
  CloseStore(kStoreToken);
  return v;
}

}  // namespace vantro::testing

namespace vantro::testing {

// Absolute file offset of a field of a slot in the tune catalogue layout.
inline std::uint64_t FieldOffset(const std::string& path, std::uint32_t slot, std::uint32_t field) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(kHeaderSize + 4 * (field - 1) + 2);
  unsigned char b[2] = {0, 0};
  in.read(reinterpret_cast<char*>(b), 2);
  const std::uint64_t position = b[0] | (b[1] << 8);
  return position + std::uint64_t{slot - 1} * kTuneStride;
}

}  // namespace vantro::testing
