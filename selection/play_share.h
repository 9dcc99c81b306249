// What the priority rule promises each rating: the long-run share of picks that the tunes of
// one rating get, and how many picks come between two plays of one such tune. Derived from the
// rule itself: after a tune becomes a candidate its score starts again at 0 (read as 1), and each
// look that passes the filters adds its value v, so it is a candidate again on the
// (floor((T - 1) / v) + 2)-th look. Every live record is looked at equally often, so a tune's
// share of picks is proportional to the inverse of that number.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "store/store.h"

namespace vantro {

inline constexpr std::uint32_t kShareRatings = 11;  // ratings 0..10

// One live tune as the rule sees it for one user.
struct ShareTune {
  std::uint32_t value = 0;  // the user's rating value
  bool eligible = false;    // passes the type, offensive and MinRate filters
  std::uint32_t plays = 0;  // recorded play count
};

struct ShareRow {
  std::uint32_t rating = 0;
  std::uint32_t tunes = 0;     // live tunes of this rating
  std::uint32_t eligible = 0;  // of those, the ones the filters let through
  std::uint32_t value = 0;     // the rating's value (RatingValues), 0 for rating 0
  double share = 0;            // fraction of all picks that go to this rating's tunes
  double every = 0;            // picks between two plays of one such tune; 0 when it never comes
  std::uint64_t plays = 0;     // play counts recorded for these tunes
};

struct ShareTable {
  std::array<ShareRow, kShareRatings> rows{};
  std::uint32_t tunes = 0;
  std::uint32_t user = 0;  // 0..9
};

// Looks from one candidacy of a tune of value v to the next; 0 when it never becomes one.
std::uint32_t LooksPerCandidate(std::uint32_t value, std::uint32_t target) noexcept;

// The table for tunes rated by the settings' RatingValues and TargetValue.
ShareTable ComputeShares(const std::vector<ShareTune>& tunes,
                         const std::array<Word, kUserCount>& ratingValues, std::uint32_t target);

// Picks between two plays of a tune of this value among these tunes, 0 when it never comes
// (Tune Info's "about every N tunes").
double PicksBetweenPlays(const std::vector<ShareTune>& tunes, std::uint32_t value,
                         std::uint32_t target);

// The live tunes of the catalogue at path for user (0..9), with the filters of AppState; false
// when the catalogue cannot be opened. The caller holds BusyFlag where other jobs may run.
bool ReadShareTunes(const char* path, std::uint32_t user, std::vector<ShareTune>& out);

// The same from the catalogue open as token (the caller holds BusyFlag and has opened it).
void CollectShareTunes(StoreToken token, std::uint32_t user, std::vector<ShareTune>& out);

// One live record as the rule sees it for user (0..9), with the filters of AppState.
ShareTune ShareTuneOf(StoreToken token, std::uint32_t slot, std::uint32_t user);

// What Tune Info says of a tune: its score against the target and how often it comes, e.g.
// "Score 513 of 1000, about every 40 tunes", or "..., never comes" when every is 0.
std::string WhenTuneComes(std::uint32_t score, std::uint32_t target, double every);

// The table as comma-separated lines under the header "rating,tunes,value,share,every".
std::string ShareCsv(const ShareTable& table);

// The chart's title for user (0..9): the same in the program's window and in a drawn file.
std::string ShareChartTitle(std::uint32_t user);

// The table as a bar chart: per rating, the share of tunes and the share of plays side by side.
std::string ShareSvg(const ShareTable& table, const std::string& title);

}  // namespace vantro
