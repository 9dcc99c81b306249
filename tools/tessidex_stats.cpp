// tessidex stats CATALOGUE [options]: what the priority rule gives each rating of one user.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/replace_file.h"
#include "selection/play_share.h"
#include "store/store.h"
#include "tools/tessidex.h"
#include "tools/tessidex_settings.h"

namespace vantro::tessidex {

namespace {

// The user number counts from 0 in the table and from 1 on screen, so a stored 2 prints as "user
// 3". The widths in the heading and in the rows have to change together.
void PrintTable(const ShareTable& t) {
  std::printf("user %u, %u tunes\n\n", t.user + 1, t.tunes);
  std::printf("rating  tunes  value   share  every  plays\n");
  for (const ShareRow& r : t.rows) {
    // The share is a fraction: 0.125 prints as 12.5%.
    std::printf("%6u %6u %6u %6.1f%% ", r.rating, r.tunes, r.value, r.share * 100);
    // An interval of 0 marks a rating that is not picked, so a word of the same width takes the
    // number's place.
    if (r.every > 0) {
      std::printf("%6.0f", r.every);
    } else {
      std::printf("%6s", "never");
    }
    // The cast matches the argument to %llu, whatever integer type the count has.
    std::printf(" %6llu\n", static_cast<unsigned long long>(r.plays));
  }
}

}  // namespace

// Checks the arguments first, then loads the settings, then reads the catalogue, so a usage error
// is told before any file is opened.
int CmdStats(int argc, char** argv) {
  const char* name = argv[0];
  if (WantsHelp(argc, argv)) {
    PrintHelp(name,
              "Per rating 0-10 of user N: the number of tunes, the rating's value, the share\n"
              "of plays the priority rule gives them in the long run, how many tunes come\n"
              "between two plays of one such tune on average (every), and the play counts\n"
              "recorded so far. A tune of value v that passes the filters is picked once in\n"
              "floor((target - 1) / v) + 2 of its looks; a tune of value 0 never comes.\n"
              "  --user N         whose ratings (1-10, default 1)\n"
              "  --settings FILE  rating values, target and filters of a settings file\n"
              "                   (dVantro.dat); otherwise a first run's settings\n"
              "  --csv            the table as rating,tunes,value,share,every lines\n"
              "  --svg OUT        also draw the table as a bar chart into OUT\n"
              "Opens CATALOGUE read-only.");
    return kExitOk;
  }
  const char* catalogue = nullptr;
  const char* settings = nullptr;
  const char* svg = nullptr;
  bool csv = false;
  std::uint32_t user = 1;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (std::strcmp(a, "--user") == 0) {
      if (!ParseNumber(value, 1, 10, user)) {
        return Fail(name, "--user takes a number from 1 to 10", kExitUsage);
      }
      ++i;
    } else if (std::strcmp(a, "--settings") == 0 || std::strcmp(a, "--svg") == 0) {
      // Both names begin with --s, so the fourth character picks the variable: 'e' for --settings,
      // 'v' for --svg. A repeated option keeps its last value.
      if (value == nullptr) return Fail(name, std::string(a) + " needs a value", kExitUsage);
      (a[2] == 's' && a[3] == 'e' ? settings : svg) = value;
      ++i;
    } else if (std::strcmp(a, "--csv") == 0) {
      csv = true;
    } else if (catalogue == nullptr && a[0] != '-') {
      catalogue = a;
    } else {
      // A second bare argument ends here too, because catalogue is already set by then.
      return Fail(name, std::string("unexpected argument '") + a + "'", kExitUsage);
    }
  }
  if (catalogue == nullptr) return Fail(name, "no CATALOGUE given", kExitUsage);
  // Has to come before ComputeShares, which takes the rating values and the target from the state
  // filled here.
  if (!LoadToolSettings(name, settings)) return kExitFile;
  if (!WaitForCatalogue(name, catalogue, false)) return kExitFile;

  std::vector<ShareTune> tunes;
  if (!ReadShareTunes(catalogue, user - 1, tunes)) {
    return Fail(name, std::string(catalogue) + ": cannot be read", kExitFile);
  }
  ShareTable table = ComputeShares(tunes, State().RatingValues, State().TargetValue);
  // ComputeShares is not given the user, so the number is set here, before the table is printed or
  // drawn.
  table.user = user - 1;
  if (csv) {
    std::fputs(ShareCsv(table).c_str(), stdout);
  } else {
    PrintTable(table);
  }
  if (svg != nullptr) {
    // The picture is built whole in memory before the file is touched. The table is already
    // printed by then, so a failed write changes the exit code but not the text output.
    const std::string picture = ShareSvg(table, ShareChartTitle(user - 1));
    if (!ReplaceFile(svg, picture.data(), picture.size())) {
      return Fail(name, std::string(svg) + ": cannot be written", kExitFile);
    }
  }
  // Whether the lines arrived is told by main, with the cause.
  return kExitOk;
}

// A new option belongs in this usage line as well as in the help text of CmdStats.
const Registration kStats{"stats", "CATALOGUE [--user N] [--settings FILE] [--csv] [--svg OUT]",
                          "what the priority rule gives each rating", CmdStats};

}  // namespace vantro::tessidex
