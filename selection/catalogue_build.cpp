// BuildFromCatalogue: the build stage in DataBase mode. It probes the catalogue at pseudo-random
// positions; every probe of a tune that passes the filters adds the current user's rating value
// to the tune's score, and the first tune whose score has passed TargetValue, and that the
// history and artist memories allow, is taken.
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "catalogue/tags.h"
#include "catalogue/tune_schema.h"
#include "core/app_state.h"
#include "core/program_hooks.h"
#include "core/status_line.h"
#include "selection/memories.h"
#include "selection/probe_observer.h"
#include "selection/selection_state.h"
#include "selection/stage_flags.h"
#include "selection/stages.h"
#include "selection/user_pattern.h"
#include "store/store.h"

namespace vantro {

namespace {

// A probe number above this fails the run: at most 102 probes.
constexpr std::uint32_t kLastProbe = 100;

struct RunFields {
  std::uint32_t value;  // the current user's rating value
  std::uint32_t score;  // the current user's score
};

// The probe position for probe k: the run's base position moved on by k and by ProbeSum, brought
// into 1..count.
std::uint32_t ProbePosition(std::uint32_t base, std::uint32_t k, std::uint32_t count) noexcept {
  std::uint32_t p = base + k + Selection().ProbeSum;
  if (p > count) p = (p - 1) % count + 1;
  return p;
}

// One probe of a catalogue of count live records. Returns the taken tune's path, or none.
std::optional<std::string> Probe(StoreToken store, std::uint32_t k, std::uint32_t p,
                                 std::uint32_t count, const RunFields& f) {
  AppState& s = State();
  SelectionState& sel = Selection();
  ProbeObserver* const observer = CurrentProbeObserver();
  ProbeReport report;
  // Tells the observer, if any, how the probe ended; none is taken where it is used as a result.
  auto tell = [&](ProbeOutcome outcome) -> std::optional<std::string> {
    if (observer == nullptr) return std::nullopt;
    report.probe = k;
    report.position = p;
    report.outcome = outcome;
    report.target = s.TargetValue;
    observer->Probed(report);
    return std::nullopt;
  };
  const bool recorded = CheckRecentProbe(p) != 0;
  // With ten or fewer live records the ten recent positions would soon hold every position of
  // the catalogue, and no probe would ever run again: such a catalogue probes regardless.
  if (!recorded && count > kRecentProbeCount) return tell(ProbeOutcome::RecentProbe);
  const std::uint32_t slot = NthLive(store, p);
  if (slot == 0) return tell(ProbeOutcome::NoRecord);
  if (recorded) sel.RecentProbes[0] = slot;
  report.slot = slot;

  const std::string path = ReadText(store, slot, FieldPath);
  report.path = path;
  if (MediaTypeOf(path) == 0) return tell(ProbeOutcome::TypeOff);
  if (path == LastPosted()) return tell(ProbeOutcome::LastPosted);

  const std::uint32_t limit = s.OffensiveLimit;
  if (limit != 3 && (ReadNumber(store, slot, FieldOffensive) & 3u) > limit) {
    return tell(ProbeOutcome::Offensive);
  }

  const std::uint32_t value = ReadNumber(store, slot, f.value);
  report.value = value;
  if (RatingFromValue(value) < s.MinRate) return tell(ProbeOutcome::BelowMinRate);

  std::uint32_t score = ReadNumber(store, slot, f.score);
  if (score == 0) score = 1;
  report.before = score;
  if (score <= s.TargetValue) {
    WriteNumber(store, slot, f.score, value + score);
    report.after = value + score;
    return tell(ProbeOutcome::Looked);
  }

  // A candidate: its score falls back to 0 whether it is taken or refused.
  std::optional<std::string> taken;
  ProbeOutcome outcome = ProbeOutcome::InHistory;
  if (CheckHistory(slot, count) == 0) {
    outcome = ProbeOutcome::ArtistRepeated;
    if (CheckArtist(ReadText(store, slot, FieldArtist)) != 0) {
      outcome = ProbeOutcome::Taken;
      taken.emplace(ReadText(store, slot, FieldPath));
      WriteNumber(store, slot, FieldPlayCount, ReadNumber(store, slot, FieldPlayCount) + 1);
    }
  }
  WriteNumber(store, slot, f.score, 0);
  tell(outcome);
  return taken;
}

// The body of one run with the flags held; returns the failure text, or none after a pick.
std::optional<std::string_view> RunBuild() {
  AppState& s = State();
  SelectionState& sel = Selection();

  // A damaged settings file could hold a user beyond the ten; such a run uses user 1's fields.
  std::uint32_t user = s.CurrentUser;
  if (user >= kUserCount) user = 0;
  const RunFields fields{ValueFieldOf(user), CurrentFieldOf(user)};

  s.RandomTick = ProgramTicks();
  const std::uint32_t tick = s.RandomTick;
  if (s.SourcePath[0] == '\0') return kTextNoFile;

  const StoreToken store = OpenStore(s.SourcePath.data(), 1);
  if (store == 0) return kTextCannotOpen;
  // Scores and play counts: a power cut may cost the last few seconds of them, which is no
  // reason to wait for the disk at the end of every run.
  DeferSync(store);
  std::optional<std::string_view> failure;
  const std::uint32_t count = CountLive(store);
  State().CatalogueCount = count;
  if (count == 0) {
    failure = kTextCannotOpen;
  } else {
    const std::uint32_t base =
        static_cast<std::uint32_t>((std::uint64_t{tick & 0xFFFFu} * count) >> 16);
    for (std::uint32_t k = 0;; ++k) {
      std::optional<std::string> taken =
          Probe(store, k, ProbePosition(base, k, count), count, fields);
      if (s.PriorityFlag != 0) {
        failure = kTextStoreBusy;
        break;
      }
      if (k > kLastProbe) {
        failure = kTextDeepBuilding;
        break;
      }
      if (taken) {
        SetText(sel.SelectedPath, taken->c_str());
        break;
      }
    }
  }
  CloseStore(store);
  return failure;
}

}  // namespace

void BuildFromCatalogue() {
  AppState& s = State();
  if (!ClaimStage(s.StageBuilding)) {
    s.NextStage = kNextBuild;
    return;
  }
  s.StatusPending = 0;
  s.NextStage = kNextNone;
  Selection().Attempts = 0;
  UpdateStatusLine();
  if (s.AltMode != 0) AdvanceUserPattern();

  if (const std::optional<std::string_view> failure = RunBuild()) {
    SetStatusMessage(*failure);
    s.NextStage = kNextBuild;
    UpdateStatusLine();
  } else {
    s.NextStage = kNextGather;
    Selection().Attempts = 0;
  }
  ReleaseStage(s.StageBuilding);
}

}  // namespace vantro
