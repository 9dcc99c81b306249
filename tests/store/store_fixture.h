// Shared helpers of the store tests: a scratch directory, raw file bytes, and small stores.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "store/store.h"
#include "store/store_file.h"

namespace vantro::testing {

using Bytes = std::vector<std::uint8_t>;

// Fills one of the store's fixed text arrays, truncated to size-1 bytes and terminated.
template <std::size_t N>
void SetText(std::array<char, N>& dst, const char* src) {
  std::size_t i = 0;
  for (; src != nullptr && i + 1 < N && src[i] != '\0'; ++i) dst[i] = src[i];
  dst[i] = '\0';
}

inline Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline std::uint32_t WordAt(const Bytes& b, std::size_t offset) {
  return offset + 1 < b.size() ? b[offset] | (b[offset + 1] << 8) : 0xFFFFFFFFu;
}

inline void PutWordAt(Bytes& b, std::size_t offset, std::uint32_t v) {
  b[offset] = static_cast<std::uint8_t>(v & 0xFF);
  b[offset + 1] = static_cast<std::uint8_t>(v >> 8);
}

// A fresh directory per test; the store is closed and the POSIX files put back afterwards.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vantro-store-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/test.tdx";
  }
  void TearDown() override {
    CloseStore(kStoreToken);
    SetStoreFileSystem(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Creates a store of the given field types at path_ and leaves it open (a new store takes its
  // place at its first close, so it is closed and opened again).
  void Create(std::initializer_list<std::uint32_t> types) {
    ASSERT_EQ(CreateStore(path_.c_str(), static_cast<std::uint32_t>(types.size())), kStoreToken);
    std::uint32_t f = 1;
    for (std::uint32_t t : types) ASSERT_EQ(SetFieldType(kStoreToken, f++, t), 1u);
    ASSERT_EQ(LayoutStore(kStoreToken), 1u);
    Reopen();
  }

  // A store of one text field and one number field.
  void CreateSmall() { Create({kTypeText64, kTypeNumber4}); }

  // Grows the open store until its capacity is at least n by allocating and then deleting.
  void GrowTo(std::uint32_t capacity) {
    while (DescribeStore().capacity < capacity) ASSERT_NE(GrowStore(kStoreToken), 0u);
    ASSERT_EQ(DescribeStore().capacity, capacity);
  }

  // Sets exactly the given slots live (others empty) without the allocation rules.
  void MakeLive(std::initializer_list<std::uint32_t> slots) {
    for (std::uint32_t s = 1; s <= DescribeStore().capacity; ++s)
      SetStatus(kStoreToken, s, StatusEmpty);
    for (std::uint32_t s : slots) SetStatus(kStoreToken, s, StatusLive);
  }

  void PutText(std::uint32_t slot, std::uint32_t field, const char* text) {
    std::memset(TextBuffer.data(), 0, TextBuffer.size());
    std::strncpy(TextBuffer.data(), text, TextBuffer.size() - 1);
    ASSERT_NE(WriteField(kStoreToken, slot, field), 0u);
  }
  std::string GetText(std::uint32_t slot, std::uint32_t field) {
    ReadField(kStoreToken, slot, field);
    return TextBuffer.data();
  }
  void PutNumber(std::uint32_t slot, std::uint32_t field, std::uint32_t value) {
    NumberBuffer = value;
    WriteField(kStoreToken, slot, field);
  }
  std::uint32_t GetNumber(std::uint32_t slot, std::uint32_t field) {
    ReadField(kStoreToken, slot, field);
    return NumberBuffer;
  }

  void SetSearch(const char* text) {
    std::memset(SearchText.data(), 0, SearchText.size());
    std::strncpy(SearchText.data(), text, SearchText.size() - 1);
  }

  void Reopen(std::uint32_t writable = 1) {
    CloseStore(kStoreToken);
    ASSERT_EQ(OpenStore(path_.c_str(), writable), kStoreToken);
  }

  std::string dir_;
  std::string path_;
};

}  // namespace vantro::testing
