/*
 * Carries a listener's choices to disk: a pad result goes to one catalogue record, and a list of
 * paths becomes a playlist. The playlist is built in memory first, so ReplaceFile receives the
 * complete text in one call.
 */
#include "catalogue/user_edits.h"

#include "catalogue/tune_schema.h"
#include "core/app_state.h"
#include "core/replace_file.h"
#include "store/store.h"

namespace vantro {

int ApplyPadResult(const char* catalogue, std::uint32_t record, const char* path,
                   std::uint32_t padResult, const std::function<bool()>& confirm) {
  const StoreToken store = OpenStore(catalogue, 1);
  if (store == 0) return -1;
  if (record == 0) {
    record = FindInField(store, FieldPath, path);
  }
  int rated = -1;
  if (record != 0) {
    if (padResult == kPadDelete) {
      if (confirm && confirm()) DeleteRecord(store, record);
    } else if (padResult >= kPadRating0 && padResult <= kPadRating10) {
      // For example, 1207 is rating 7, stored as RatingValues[6]; rating 0 is stored as 0.
      const std::uint32_t rating = padResult - kPadRating0;
      WriteNumber(store, record, CurrentUserField(), ValueFromRating(rating));
      rated = static_cast<int>(rating);
    }
  }
  CloseStore(store);
  return rated;
}

bool WritePlaylist(const std::string& path, const std::vector<std::string>& files,
                   std::uint32_t* leftOut) {
  std::string body;
  std::uint32_t skipped = 0;
  for (const std::string& file : files) {
    // Only a break within the 599 bytes kept matters. A later one is cut off by the append, and
    // npos, the largest value, also fails this test.
    if (file.find_first_of("\r\n", 0) < kPathSize - 1) {
      ++skipped;
      continue;
    }
    body.append(file, 0, kPathSize - 1);
    body += "\r\n";
  }
  if (leftOut != nullptr) *leftOut = skipped;
  return ReplaceFile(path, body.data(), body.size());
}

}  // namespace vantro
