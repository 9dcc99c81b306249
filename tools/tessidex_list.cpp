// tessidex list FILE [--user N]: the live records of a tune catalogue, one line each.

#include <cstdio>
#include <cstring>
#include <string>

#include "catalogue/tune_schema.h"
#include "store/store.h"
#include "tools/tessidex.h"

namespace vantro::tessidex {

namespace {

// Tabs, line ends and backslashes inside a text would break the columns.
void PutEscaped(const char* text) {
  // Works byte by byte. UTF-8 text passes unchanged, because its multi-byte characters contain no
  // ASCII bytes.
  for (const char* p = text; *p != '\0'; ++p) {
    switch (*p) {
      case '\t': std::fputs("\\t", stdout); break;
      case '\n': std::fputs("\\n", stdout); break;
      case '\r': std::fputs("\\r", stdout); break;
      // Doubled so that the output can be read back without doubt: a real tab prints as \t, a
      // backslash followed by a t as \\t.
      case '\\': std::fputs("\\\\", stdout); break;
      default: std::fputc(*p, stdout);
    }
  }
}

// The tab goes before the value, so a line starts with the slot number and has no tab at its end.
// An empty text still keeps its column.
void PutText(std::uint32_t slot, std::uint32_t field) {
  const std::string text = ReadText(kStoreToken, slot, field);
  std::fputc('\t', stdout);
  PutEscaped(text.c_str());
}

void PutNumber(std::uint32_t slot, std::uint32_t field) {
  std::printf("\t%u", ReadNumber(kStoreToken, slot, field));
}

// Tells a tune catalogue from another record file by the field count and the types of eight
// fields. Types from kTypeText4 up count as text, lower ones as numbers.
bool IsTuneCatalogue() {
  // Tested first, because the field numbers used below need not exist in a file with fewer fields.
  if (DescribeStore().fieldCount != kTuneFieldCount) return false;
  const std::uint32_t textFields[] = {FieldPath, FieldName, FieldArtist, FieldAlbum};
  for (std::uint32_t f : textFields) {
    if (FieldTypeOf(kStoreToken, f) < kTypeText4) return false;
  }
  // Index 9 belongs to user 10; the fields of users 1 to 9 are not tested.
  const std::uint32_t numberFields[] = {FieldPlayCount, FieldOffensive, ValueFieldOf(9),
                                        CurrentFieldOf(9)};
  for (std::uint32_t f : numberFields) {
    if (FieldTypeOf(kStoreToken, f) >= kTypeText4) return false;
  }
  return true;
}

}  // namespace

int CmdList(int argc, char** argv) {
  const char* name = argv[0];
  if (WantsHelp(argc, argv)) {
    PrintHelp(name,
              "One tab-separated line per live record: slot, path, title, artist, album, play\n"
              "count, offensive level (0-3), rating value and current score of user N (1-10,\n"
              "default 1). Tabs, line ends and backslashes in texts appear as \\t \\n \\r \\\\.\n"
              "Opens FILE read-only.");
    return kExitOk;
  }
  const char* path = nullptr;
  std::uint32_t user = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--user") == 0) {
      // A missing value and one out of range end in the same message. The number stays 1 to 10
      // here and becomes an index from 0 to 9 at the field lookups.
      if (i + 1 >= argc || !ParseNumber(argv[i + 1], 1, 10, user)) {
        return Fail(name, "--user takes a number from 1 to 10", kExitUsage);
      }
      ++i;
    } else if (path == nullptr && argv[i][0] != '-') {
      path = argv[i];
    } else {
      return Fail(name, std::string("unexpected argument '") + argv[i] + "'", kExitUsage);
    }
  }
  if (path == nullptr) return Fail(name, "no FILE given", kExitUsage);
  if (!OpenForCommand(name, path, false)) return kExitFile;
  if (!IsTuneCatalogue()) {
    CloseStore(kStoreToken);
    return Fail(name, std::string(path) + ": not a tune catalogue (its fields differ)", kExitFile);
  }
  const std::uint32_t capacity = DescribeStore().capacity;
  // Slots are numbered from 1, so the slot equal to capacity is still part of the walk.
  for (std::uint32_t slot = 1; slot <= capacity; ++slot) {
    if (GetStatus(kStoreToken, slot) != StatusLive) continue;
    std::printf("%u", slot);
    PutText(slot, FieldPath);
    PutText(slot, FieldName);
    PutText(slot, FieldArtist);
    PutText(slot, FieldAlbum);
    PutNumber(slot, FieldPlayCount);
    // The remainder keeps the column within the known levels whatever the record holds: with four
    // levels a stored 6 prints as 2.
    std::printf("\t%u", ReadNumber(kStoreToken, slot, FieldOffensive) % kOffensiveLevels);
    PutNumber(slot, ValueFieldOf(user - 1));
    PutNumber(slot, CurrentFieldOf(user - 1));
    std::fputc('\n', stdout);
  }
  CloseStore(kStoreToken);
  // Whether the lines arrived is told by main, with the cause.
  return kExitOk;
}

const Registration kList{"list", "FILE [--user N]", "list the live records of a tune catalogue",
                         CmdList};

}  // namespace vantro::tessidex
