// The long-run shares the priority rule gives each rating, as a table, CSV and SVG.
#include "selection/play_share.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "catalogue/tags.h"
#include "catalogue/tune_schema.h"
#include "store/store.h"

namespace vantro {

namespace {

std::uint32_t RatingOf(std::uint32_t value) noexcept {
  // The cap keeps the result a valid index into the table's rows; higher ratings share the last
  // row.
  return std::min<std::uint32_t>(RatingFromValue(value), kShareRatings - 1);
}

// Candidacies per look of one tune: the weight of its share.
double Weight(const ShareTune& t, std::uint32_t target) noexcept {
  if (!t.eligible) return 0;
  const std::uint32_t looks = LooksPerCandidate(t.value, target);
  // A tune needing 5 looks weighs 0.2. The 0 that stands for a tune that cannot come must not
  // reach the division.
  return looks == 0 ? 0 : 1.0 / looks;
}

// The candidacies that one look at every tune yields on average. It is 0 when no tune can come, so
// callers test it before dividing.
double TotalWeight(const std::vector<ShareTune>& tunes, std::uint32_t target) noexcept {
  double total = 0;
  for (const ShareTune& t : tunes) total += Weight(t, target);
  return total;
}

std::string Fixed(double v, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", digits, v);
  return text;
}

}  // namespace

std::uint32_t LooksPerCandidate(std::uint32_t value, std::uint32_t target) noexcept {
  // These two returns also guard the formula below: value is not 0 when it divides, and target - 1
  // cannot wrap below 0.
  if (value == 0 && target > 0) return 0;  // its score stays at 1 for ever
  // A score read as 0 counts as 1, so with target 0 every look finds a candidate.
  if (target == 0) return 1;
  // Raising a score of 1 by value takes (target - 1) / value + 1 steps to pass target, and the
  // result is one more than that. With target 100, value 50 gives 99 / 50 + 2 = 3 looks and value
  // 25 gives 5.
  return (target - 1) / value + 2;
}

ShareTable ComputeShares(const std::vector<ShareTune>& tunes,
                         const std::array<Word, kUserCount>& ratingValues, std::uint32_t target) {
  // With target 100 and two eligible tunes of values 50 and 25, the weights are 1/3 and 1/5 and
  // total 0.533, so the shares are 0.625 and 0.375. A row's spacing then follows from its share:
  // one tune at 0.625 comes every 1.6 picks.
  ShareTable table;
  table.tunes = static_cast<std::uint32_t>(tunes.size());
  for (std::uint32_t r = 0; r < kShareRatings; ++r) {
    table.rows[r].rating = r;
    // Rating 0 has no entry in ratingValues, so rating r is found at r - 1. This value is for
    // display; the weights below use the value stored with each tune.
    table.rows[r].value = r == 0 ? 0 : static_cast<std::uint32_t>(ratingValues[r - 1]);
  }
  const double total = TotalWeight(tunes, target);
  for (const ShareTune& t : tunes) {
    ShareRow& row = table.rows[RatingOf(t.value)];
    // Tunes that are not eligible still count in tunes and plays, but add nothing to eligible or
    // share.
    row.tunes += 1;
    row.plays += t.plays;
    if (t.eligible) row.eligible += 1;
    if (total > 0) row.share += Weight(t, target) / total;
  }
  for (ShareRow& row : table.rows) {
    // Every eligible tune of a row has the same share when the row's values agree; the mean
    // spacing is the row's eligible tunes over its share.
    if (row.share > 0) row.every = row.eligible / row.share;
  }
  return table;
}

double PicksBetweenPlays(const std::vector<ShareTune>& tunes, std::uint32_t value,
                         std::uint32_t target) {
  const std::uint32_t looks = LooksPerCandidate(value, target);
  const double total = TotalWeight(tunes, target);
  if (looks == 0 || total <= 0) return 0;
  // The inverse of one tune's share, (1 / looks) / total. In the example of ComputeShares a value
  // of 50 gives 0.533 * 3 = 1.6. The result 0 means that such a tune does not come at all.
  return total * looks;
}

ShareTune ShareTuneOf(StoreToken token, std::uint32_t slot, std::uint32_t user) {
  const AppState& s = State();
  // A user out of range is read as the first one, which keeps ValueFieldOf within the known users.
  if (user >= kUserCount) user = 0;
  ShareTune t;
  const bool typeOn = MediaTypeOf(ReadText(token, slot, FieldPath)) != 0;
  t.value = ReadNumber(token, slot, ValueFieldOf(user));
  t.plays = ReadNumber(token, slot, FieldPlayCount);
  const std::uint32_t limit = s.OffensiveLimit;
  // Two bits hold 0 to 3, so a limit of 3 or more admits every tune and the field need not be
  // read. With limit 1, marks 0 and 1 pass while 2 and 3 do not.
  const bool clean = limit >= 3 || (ReadNumber(token, slot, FieldOffensive) & 3u) <= limit;
  t.eligible = typeOn && clean && RatingFromValue(t.value) >= s.MinRate;
  return t;
}

void CollectShareTunes(StoreToken token, std::uint32_t user, std::vector<ShareTune>& out) {
  out.clear();
  const std::uint32_t capacity = DescribeStore().capacity;
  // Slots count from 1 and the last one equals capacity, hence the <=. Slot 0 stands for no
  // record.
  for (std::uint32_t slot = 1; slot <= capacity; ++slot) {
    if (GetStatus(token, slot) != StatusLive) continue;
    if (ReadText(token, slot, FieldPath).empty()) continue;  // the blank record is no tune
    out.push_back(ShareTuneOf(token, slot, user));
  }
}

bool ReadShareTunes(const char* path, std::uint32_t user, std::vector<ShareTune>& out) {
  out.clear();
  // The null test must come before path[0] is read. On failure out is left empty, so a caller does
  // not see the tunes of an earlier read.
  if (path == nullptr || path[0] == '\0' || OpenStore(path, 0) != kStoreToken) return false;
  CollectShareTunes(kStoreToken, user, out);
  CloseStore(kStoreToken);
  return true;
}

std::string WhenTuneComes(std::uint32_t score, std::uint32_t target, double every) {
  std::string text = "Score " + std::to_string(score) + " of " + std::to_string(target) + ", ";
  if (every <= 0) return text + "never comes";
  const std::string n = Fixed(every, 0);
  // The rounded text is compared, not the number, so 1.4 also reads "about every tune", while 2.67
  // reads "about every 3 tunes".
  return text + (n == "1" ? std::string("about every tune") : "about every " + n + " tunes");
}

std::string ShareCsv(const ShareTable& table) {
  std::string out = "rating,tunes,value,share,every\n";
  for (const ShareRow& r : table.rows) {
    // The share is written as a fraction of 1, not as a percentage: 0.625 becomes 0.625000, and a
    // spacing of 1.6 stays 1.6.
    out += std::to_string(r.rating) + ',' + std::to_string(r.tunes) + ',' +
           std::to_string(r.value) + ',' + Fixed(r.share, 6) + ',' + Fixed(r.every, 1) + '\n';
  }
  return out;
}

std::string ShareChartTitle(std::uint32_t user) {
  // Users count from 0 in the code and from 1 on screen.
  return "Share of plays by rating, user " + std::to_string(user + 1);
}

std::string ShareSvg(const ShareTable& table, const std::string& title) {
  constexpr int kWidth = 640, kHeight = 360, kLeft = 50, kTop = 40, kBottom = 50;
  constexpr int kPlot = kHeight - kTop - kBottom;
  // The width one rating takes on the x axis, with 20 pixels kept free at the right edge.
  const int group = (kWidth - kLeft - 20) / static_cast<int>(kShareRatings);
  double top = 0.0;
  for (const ShareRow& r : table.rows) {
    const double tunes = table.tunes ? double(r.tunes) / table.tunes : 0;
    top = std::max({top, tunes, r.share});
  }
  // Both kinds of bar share this scale, rounded up to the next tenth: a highest value of 0.625
  // gives 0.7. An empty table gets 1, since y divides by top.
  top = top <= 0 ? 1 : std::ceil(top * 10) / 10;
  // SVG's y grows downwards, so 0 lies at 40 + 270 = 310 and top at 40. With top 0.7, a value of
  // 0.35 lies at 310 - 135 = 175.
  auto y = [&](double v) { return kTop + kPlot - static_cast<int>(std::lround(v / top * kPlot)); };
  std::string escaped;
  // Walking the title character by character keeps the & of an added entity from being escaped
  // again. Quotes may stay, as the title lands in element text and not in an attribute.
  for (char c : title) {
    if (c == '<')
      escaped += "&lt;";
    else if (c == '>')
      escaped += "&gt;";
    else if (c == '&')
      escaped += "&amp;";
    else
      escaped += c;
  }
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(kWidth) +
                    "\" height=\"" + std::to_string(kHeight) +
                    "\" font-family=\"sans-serif\" font-size=\"12\">\n"
                    "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
                    "<text x=\"" +
                    std::to_string(kLeft) + "\" y=\"20\" font-size=\"14\">" + escaped + "</text>\n";
  // Five grid lines from 0 to top; a top of 0.8 labels them 0, 20, 40, 60 and 80%.
  for (int tick = 0; tick <= 4; ++tick) {
    const double v = top * tick / 4;
    svg += "<line x1=\"" + std::to_string(kLeft) + "\" x2=\"" + std::to_string(kWidth - 20) +
           "\" y1=\"" + std::to_string(y(v)) + "\" y2=\"" + std::to_string(y(v)) +
           "\" stroke=\"#ddd\"/><text x=\"" + std::to_string(kLeft - 6) + "\" y=\"" +
           std::to_string(y(v) + 4) + "\" text-anchor=\"end\">" + Fixed(v * 100, 0) + "%</text>\n";
  }
  for (const ShareRow& r : table.rows) {
    // Two bars of a third of the group each leave a sixth free on either side. Their common edge,
    // x + bar, is also where the rating's label is centred.
    const int x = kLeft + static_cast<int>(r.rating) * group + group / 6;
    const int bar = group / 3;
    const double tunes = table.tunes ? double(r.tunes) / table.tunes : 0;
    // The height is the base line less the rounded y, so rounding cannot part a bar from the base
    // line: y 175 gives height 135 and ends at 310.
    svg += "<rect class=\"tunes\" x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y(tunes)) +
           "\" width=\"" + std::to_string(bar) + "\" height=\"" +
           std::to_string(kTop + kPlot - y(tunes)) + "\" fill=\"#8aa4c8\"><title>rating " +
           std::to_string(r.rating) + ": " + std::to_string(r.tunes) + " tunes</title></rect>\n";
    svg += "<rect class=\"share\" x=\"" + std::to_string(x + bar) + "\" y=\"" +
           std::to_string(y(r.share)) + "\" width=\"" + std::to_string(bar) + "\" height=\"" +
           std::to_string(kTop + kPlot - y(r.share)) + "\" fill=\"#d9822b\"><title>rating " +
           std::to_string(r.rating) + ": " + Fixed(r.share * 100, 1) +
           "% of plays</title></rect>\n";
    svg += "<text x=\"" + std::to_string(x + bar) + "\" y=\"" + std::to_string(kTop + kPlot + 16) +
           "\" text-anchor=\"middle\">" + std::to_string(r.rating) + "</text>\n";
  }
  svg += "<text x=\"" + std::to_string(kLeft + (kWidth - kLeft) / 2) + "\" y=\"" +
         std::to_string(kHeight - 14) + "\" text-anchor=\"middle\">rating</text>\n";
  // The legend repeats the fill colours of the two bar kinds, so a colour changed above must be
  // changed here as well.
  svg += "<rect x=\"" + std::to_string(kWidth - 220) +
         "\" y=\"10\" width=\"10\" height=\"10\" fill=\"#8aa4c8\"/><text x=\"" +
         std::to_string(kWidth - 206) + "\" y=\"19\">tunes</text>\n";
  svg += "<rect x=\"" + std::to_string(kWidth - 150) +
         "\" y=\"10\" width=\"10\" height=\"10\" fill=\"#d9822b\"/><text x=\"" +
         std::to_string(kWidth - 136) + "\" y=\"19\">share of plays</text>\n";
  svg += "</svg>\n";
  return svg;
}

}  // namespace vantro
