// Tune Info on the headless platform: what it shows half a second after each action, what Save
// writes, navigation, Goto and Search over deleted records, Delete, Play, and the actions that
// wait for the catalogue.

#include "ui/tune_info.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/tune_schema.h"
#include "core/app_state.h"
#include "store/store.h"
#include "tests/support/selection_fixture.h"
#include "ui/tune_info_table.h"

namespace vantro {
namespace {

using platform::headless::HeadlessWindow;
using namespace tune_info;

class TuneInfoTest : public testing::SelectionTest {
 protected:
  void SetUp() override {
    SelectionTest::SetUp();
    window_ = &MakeWindow();
    platform_.Pump();
    events_.commands.clear();
  }

  // A catalogue of n tunes in slots 2..n+1; the tunes listed in dead are deleted slots.
  void Catalogue(int n, const std::vector<int>& dead = {}) {
    std::vector<testing::TuneSpec> tunes;
    for (int i = 0; i < n; ++i) {
      const int slot = i + 2;
      testing::TuneSpec t = testing::Tune("/m/tune" + std::to_string(slot) + ".mp3", 32, 1000);
      t.name = "Name " + std::to_string(slot);
      t.playCount = static_cast<std::uint32_t>(slot * 10);
      for (int d : dead) {
        if (d == slot) t.status = StatusDeleted;
      }
      tunes.push_back(t);
    }
    path_ = UseCatalogue(tunes);
  }

  // Opens Tune Info on record, runs script with the dialog, and closes it if the script did not.
  void Open(std::uint32_t record, const std::function<void(HeadlessWindow&)>& script) {
    State().TuneInfoRecord = record;
    platform_.QueueDialog([&](HeadlessWindow& d) {
      dialog_ = &d;
      script(d);
      if (!d.Ended()) d.Click(kClose);
    });
    ShowTuneInfo(*window_);
  }
  // Answers the next text input with text (OK), or cancels it.
  void AnswerText(const std::string& text, bool ok = true) {
    platform_.QueueDialog([text, ok](HeadlessWindow& d) {
      d.Type(1001, text);
      if (ok) d.Click(1);
    });
  }
  void AnswerQuestion(bool ok) {
    platform_.QueueDialog([ok](HeadlessWindow& d) { d.Click(ok ? 1 : 2); });
  }
  // Half a second, as the user waits.
  void Wait() { platform_.AdvanceTime(kTuneInfoPeriodMs); }

  std::uint32_t Number(std::uint32_t slot, std::uint32_t field) {
    return testing::ReadNumberAt(path_, slot, field);
  }
  std::string Text(std::uint32_t slot, std::uint32_t field) {
    if (OpenStore(path_.c_str(), 0) != kStoreToken) return "(cannot open)";
    std::string t = ReadText(kStoreToken, slot, field);
    CloseStore(kStoreToken);
    return t;
  }
  std::uint32_t Status(std::uint32_t slot) {
    if (OpenStore(path_.c_str(), 0) != kStoreToken) return 99;
    const std::uint32_t s = GetStatus(kStoreToken, slot);
    CloseStore(kStoreToken);
    return s;
  }
  std::string Shown(HeadlessWindow& d) { return d.GetText(kRecordNumber); }

  HeadlessWindow* window_ = nullptr;
  HeadlessWindow* dialog_ = nullptr;
  std::string path_;
};

TEST_F(TuneInfoTest, ShowsTheRecordHalfASecondAfterOpening) {
  Catalogue(6);
  ASSERT_TRUE(std::ofstream(PathIn("f.mp3")) << std::string(1234, 'x'));
  ASSERT_EQ(OpenStore(path_.c_str(), 1), kStoreToken);
  WriteText(kStoreToken, 5, FieldPath, PathIn("f.mp3").c_str());
  WriteNumber(kStoreToken, 5, FieldStart, 540);
  WriteNumber(kStoreToken, 5, FieldOffensive, 6);
  WriteNumber(kStoreToken, 5, ValueFieldOf(9), 512);
  CloseStore(kStoreToken);

  Open(5, [&](HeadlessWindow& d) {
    EXPECT_EQ(d.TemplateId(), kTemplateId);
    EXPECT_EQ(State().TuneInfoAction, kInfoLoad);
    platform_.AdvanceTime(kTuneInfoPeriodMs - 1);
    EXPECT_EQ(Shown(d), "XXXXX");
    platform_.AdvanceTime(1);
    EXPECT_EQ(Shown(d), "5");
    EXPECT_EQ(d.GetText(kName), "Name 5");
    EXPECT_EQ(d.GetText(kPath), PathIn("f.mp3"));
    EXPECT_EQ(d.GetText(kFileSize), "1234");
    EXPECT_EQ(d.GetText(kPlayCount), "50");
    EXPECT_EQ(d.ComboItem(kOScale, d.ComboSelection(kOScale)), "Dirty");
    EXPECT_EQ(d.GetText(kStartEdit), "540");
    EXPECT_TRUE(d.IsChecked(kStartBox));
    EXPECT_TRUE(d.IsControlEnabled(kStartEdit));
    EXPECT_FALSE(d.IsChecked(kEndBox));
    EXPECT_FALSE(d.IsControlEnabled(kEndEdit));
    EXPECT_EQ(d.GetText(kRatingFirst), "6");
    EXPECT_EQ(d.GetText(kRatingFirst + 9), "10");
    EXPECT_EQ(State().TuneInfoAction, kInfoIdle);
    EXPECT_EQ(State().PriorityFlag, 0u);
    EXPECT_EQ(State().BusyFlag, 0u);
    EXPECT_FALSE(d.TimerRunning(kTuneInfoTimer));
  });
  EXPECT_EQ(State().TuneInfoAction, kInfoClosed);
}

// The row under the texts says, for the current user, the score against the target and how many
// tunes come between two plays of the shown one.
TEST_F(TuneInfoTest, SaysWhenTheShownTuneComes) {
  Catalogue(6);  // value 32 and score 1000 for every user: one candidacy in 33 looks each
  ASSERT_EQ(OpenStore(path_.c_str(), 1), kStoreToken);
  WriteNumber(kStoreToken, 5, ValueFieldOf(9), 512);  // one candidacy in 3 looks for user 10
  WriteNumber(kStoreToken, 5, CurrentFieldOf(9), 700);
  WriteNumber(kStoreToken, 6, FieldOffensive, 2);  // above "Clean": never comes
  CloseStore(kStoreToken);
  struct Case {
    std::uint32_t record, user;
    const char* text;
  } const cases[] = {
      {5, 0, "Score 1000 of 1000, about every 5 tunes"},  // five may come, turn about
      {6, 0, "Score 1000 of 1000, never comes"},
      // User 10: weights 4/33 + 1/3 of the four others and record 5, times its 3 looks.
      {5, 9, "Score 700 of 1000, about every tune"},
      {4, 9, "Score 1000 of 1000, about every 15 tunes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    State().CurrentUser = c.user;
    Open(c.record, [&](HeadlessWindow& d) {
      Wait();
      EXPECT_EQ(d.GetText(kWhenItComes), c.text);
    });
  }
}

TEST_F(TuneInfoTest, EveryTooltipAndSpinRange) {
  Catalogue(1);
  Open(2, [&](HeadlessWindow& d) {
    for (const DialogTip& tip : kTooltips) EXPECT_EQ(d.GetTooltip(tip.id), tip.text) << tip.id;
    EXPECT_EQ(d.Find(kStartSpin)->rangeMax, kPointSpinMax);
    EXPECT_EQ(d.Find(kRatingSpinFirst + 9)->rangeMax, kRatingSpinMax);
    EXPECT_EQ(d.ComboCount(kOScale), 4);
    Wait();
    d.Spin(kRatingSpinFirst + 2, 10);
    EXPECT_EQ(d.GetText(kRatingFirst + 2), "10");  // the spin stops at 10
  });
}

TEST_F(TuneInfoTest, NavigationWrapsBothWaysPastDeletedRecords) {
  Catalogue(6, {3, 7});  // tunes in 2, 4, 5, 6
  Open(6, [&](HeadlessWindow& d) {
    Wait();
    const std::pair<platform::ControlId, const char*> steps[] = {
        {kNext, "2"}, {kNext, "4"}, {kPrevious, "2"}, {kPrevious, "6"}, {kPrevious, "5"}};
    for (const auto& [button, want] : steps) {
      d.Click(button);
      Wait();
      EXPECT_EQ(Shown(d), want);
    }
  });
}

TEST_F(TuneInfoTest, SaveWritesTheControlsIntoTheRecord) {
  Catalogue(3);
  ASSERT_EQ(OpenStore(path_.c_str(), 1), kStoreToken);
  WriteNumber(kStoreToken, 3, FieldOffensive, 12);
  WriteNumber(kStoreToken, 3, FieldStart, 300);
  CloseStore(kStoreToken);
  Open(3, [&](HeadlessWindow& d) {
    Wait();
    d.Click(kStartBox);  // untick
    EXPECT_FALSE(d.IsControlEnabled(kStartEdit));
    d.Click(kEndBox);
    d.Type(kEndEdit, "9000");
    d.ChooseItem(kOScale, 2);
    d.Type(kRatingFirst, "10");
    d.Type(kRatingFirst + 1, "0");
    d.Type(kRatingFirst + 2, "11");
    d.Type(kRatingFirst + 3, "7");
    d.Type(kName, "New name");
    d.Click(kSave);
    EXPECT_EQ(Number(3, FieldStart), 300u);  // nothing before the tick
    Wait();
    EXPECT_EQ(d.GetText(kStartEdit), "0");
    EXPECT_FALSE(d.IsChecked(kStartBox));
    EXPECT_FALSE(d.IsControlEnabled(kStartEdit));
  });
  EXPECT_EQ(Number(3, FieldStart), 0u);
  EXPECT_EQ(Number(3, FieldEnd), 9000u);
  EXPECT_EQ(Number(3, FieldOffensive), 10u);
  EXPECT_EQ(Number(3, ValueFieldOf(0)), 512u);
  EXPECT_EQ(Number(3, ValueFieldOf(1)), 0u);
  EXPECT_EQ(Number(3, ValueFieldOf(2)), 0u);
  EXPECT_EQ(Number(3, ValueFieldOf(3)), 64u);
  EXPECT_EQ(Number(3, CurrentFieldOf(0)), 1000u);
  EXPECT_EQ(Text(3, FieldName), "New name");
  EXPECT_EQ(Text(2, FieldName), "Name 2");
}

// Long and malformed texts are stored cut to their fields at a character boundary; numbers that
// are not numbers read as 0.
TEST_F(TuneInfoTest, SaveCutsLongTextsAtACharacterBoundary) {
  Catalogue(1);
  const std::string euros = [] {
    std::string s;
    for (int i = 0; i < 400; ++i) s += "\xE2\x82\xAC";  // 3 bytes each
    return s;
  }();
  Open(2, [&](HeadlessWindow& d) {
    Wait();
    d.Type(kName, euros);
    d.Type(kArtist, std::string(1000, 'a'));
    d.Type(kAlbum, "bad \xC3 byte \xFF");
    d.Type(kPath, euros);
    d.Click(kEndBox);
    d.Type(kEndEdit, "12abc");  // the edit takes the digits only
    d.Type(kRatingFirst, "99999999999999999999");
    d.Click(kSave);
    Wait();
  });
  EXPECT_EQ(Text(2, FieldName), euros.substr(0, 63));
  EXPECT_EQ(Text(2, FieldArtist), std::string(63, 'a'));
  EXPECT_EQ(Text(2, FieldAlbum), "bad \xC3 byte \xFF");
  EXPECT_EQ(Text(2, FieldPath), euros.substr(0, 597));
  EXPECT_EQ(Number(2, FieldEnd), 12u);
  EXPECT_EQ(Number(2, ValueFieldOf(0)), 0u);  // too large for a number: 0, and no rating
}

// The shown number is the record number; Goto lands on the record typed, or the next live one.
TEST_F(TuneInfoTest, GotoLandsOnTheRecordAsked) {
  Catalogue(39);  // live records 1..40
  struct Case {
    std::string typed;
    bool ok;
    const char* want;
  } const cases[] = {{"0", true, "5"},   {"500", true, "40"}, {"12", true, "12"},
                     {"abc", true, "5"}, {"9", false, "5"},   {"1", true, "1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Open(5, [&](HeadlessWindow& d) {
      Wait();
      AnswerText(c.typed, c.ok);
      d.Click(kGoto);
      EXPECT_EQ(platform_.Dialogs().back().Find(850)->text, "Goto");
      Wait();
      EXPECT_EQ(Shown(d), c.want);
    });
  }
}

TEST_F(TuneInfoTest, GotoADeletedRecordShowsTheNextLiveOne) {
  Catalogue(10, {7, 8, 11});  // live: 1..6, 9, 10
  Open(2, [&](HeadlessWindow& d) {
    Wait();
    AnswerText("7");
    d.Click(kGoto);
    Wait();
    EXPECT_EQ(Shown(d), "9");
    AnswerText("11");
    d.Click(kGoto);
    Wait();
    EXPECT_EQ(Shown(d), "10");
  });
}

// Search begins at the record right after the shown one, across deleted records.
TEST_F(TuneInfoTest, SearchBeginsDirectlyAfterTheShownRecord) {
  Catalogue(8, {4, 5});  // live: 1, 2, 3, 6, 7, 8, 9
  Open(3, [&](HeadlessWindow& d) {
    Wait();
    AnswerText("name");  // every tune's name holds it
    d.Click(kSearch);
    Wait();
    EXPECT_EQ(Shown(d), "6");
    AnswerText("AME 9");
    d.Click(kSearch);
    Wait();
    EXPECT_EQ(Shown(d), "9");
    EXPECT_TRUE(platform_.MessageBoxes().empty());
    AnswerText("ame 2");  // only before the shown record: it stays, and the user is told
    d.Click(kSearch);
    Wait();
    EXPECT_EQ(Shown(d), "9");
    ASSERT_EQ(platform_.MessageBoxes().size(), 1u);
    EXPECT_EQ(platform_.MessageBoxes()[0].text, "No tune after this one holds \"ame 2\"");
    AnswerText("never", false);  // cancelled: no search
    d.Click(kSearch);
    EXPECT_EQ(State().TuneInfoAction, kInfoIdle);
  });
  EXPECT_EQ(TuneInfoSearchText(), "ame 2");
}

// Search and Goto are given up with the input's Cancel button or with Escape: the record shown,
// the search text and the catalogue stay as they were.
TEST_F(TuneInfoTest, CancelledSearchAndGotoChangeNothing) {
  Catalogue(12);
  enum class Way { kCancelButton, kEscape };
  for (Way way : {Way::kCancelButton, Way::kEscape}) {
    for (platform::ControlId asked : {kSearch, kGoto}) {
      SCOPED_TRACE(asked);
      Open(3, [&](HeadlessWindow& d) {
        Wait();
        const std::string searchBefore = TuneInfoSearchText();
        bool cancelShown = false;
        platform_.QueueDialog([&](HeadlessWindow& input) {
          cancelShown = input.IsControlVisible(2) && input.GetText(2) == "Cancel";
          input.Type(1001, "9");
          if (way == Way::kEscape) {
            platform_.PressKey(platform::keys::kEscape);
          } else {
            input.Click(2);
          }
          EXPECT_TRUE(input.Ended());
        });
        d.Click(asked);
        EXPECT_TRUE(cancelShown);
        EXPECT_EQ(State().TuneInfoAction, kInfoIdle);
        Wait();
        EXPECT_EQ(Shown(d), "3");
        EXPECT_EQ(TuneInfoSearchText(), searchBefore);
      });
    }
  }
}

TEST_F(TuneInfoTest, DeleteShowsThePreviousTuneAndClosesAfterTheLast) {
  Catalogue(3);
  Open(3, [&](HeadlessWindow& d) {
    Wait();
    AnswerQuestion(false);
    d.Click(kDelete);
    EXPECT_EQ(State().TuneInfoAction, kInfoIdle);
    AnswerQuestion(true);
    d.Click(kDelete);
    EXPECT_EQ(Status(3), StatusLive);  // deleted at the tick
    Wait();
    EXPECT_EQ(Status(3), StatusDeleted);
    EXPECT_EQ(Shown(d), "2");
    for (int i = 0; i < 2; ++i) {
      AnswerQuestion(true);
      d.Click(kDelete);
      Wait();
    }
    platform_.Pump();  // the Close posted after the last tune went
    EXPECT_TRUE(d.Ended());
  });
  EXPECT_EQ(Status(1), StatusLive);  // the blank record stays
  EXPECT_EQ(Status(2), StatusDeleted);
  EXPECT_EQ(Status(4), StatusDeleted);
  EXPECT_EQ(State().TuneInfoAction, kInfoClosed);
}

TEST_F(TuneInfoTest, ARecordDeletedMeanwhileIsNeitherShownNorWritten) {
  Catalogue(4);
  Open(3, [&](HeadlessWindow& d) {
    Wait();
    ASSERT_EQ(OpenStore(path_.c_str(), 1), kStoreToken);
    DeleteRecord(kStoreToken, 3);
    CloseStore(kStoreToken);
    d.Type(kName, "Lost edit");
    d.Click(kSave);
    Wait();
    EXPECT_EQ(Shown(d), "4");
  });
  EXPECT_EQ(Text(3, FieldName), "Name 3");
  EXPECT_EQ(Text(4, FieldName), "Name 4");
  // Slot 1 and a record 0 (no record found by the opener) show what is there.
  Open(0, [&](HeadlessWindow& d) {
    Wait();
    EXPECT_EQ(Shown(d), "2");
  });
}

TEST_F(TuneInfoTest, ACatalogueOfOneRecord) {
  Catalogue(0);
  Open(1, [&](HeadlessWindow& d) {
    Wait();
    EXPECT_EQ(Shown(d), "1");
    d.Click(kNext);
    Wait();
    d.Click(kPrevious);
    Wait();
    EXPECT_EQ(Shown(d), "1");
    d.Click(kDelete);  // the blank record is no tune: nothing asked, nothing deleted
    Wait();
  });
  EXPECT_EQ(platform_.Dialogs().size(), 1u);
  EXPECT_EQ(Status(1), StatusLive);
}

TEST_F(TuneInfoTest, AnActionWaitsForTheCatalogueAndCloseDropsIt) {
  Catalogue(5);
  Open(2, [&](HeadlessWindow& d) {
    Wait();
    State().BusyFlag = 1;  // a stage holds the catalogue
    d.Click(kNext);
    Wait();
    Wait();
    EXPECT_EQ(State().PriorityFlag, 1u);
    EXPECT_EQ(State().TuneInfoAction, kInfoNext);
    EXPECT_EQ(Shown(d), "2");
    EXPECT_TRUE(d.TimerRunning(kTuneInfoTimer));
    State().BusyFlag = 0;
    Wait();
    EXPECT_EQ(Shown(d), "3");
    EXPECT_EQ(State().PriorityFlag, 0u);

    State().BusyFlag = 1;
    d.Type(kName, "Not saved");
    d.Click(kSave);
    Wait();
    EXPECT_EQ(State().PriorityFlag, 1u);
    d.Click(kClose);
    EXPECT_EQ(State().PriorityFlag, 0u);
    EXPECT_EQ(State().TuneInfoAction, kInfoClosed);
    State().BusyFlag = 0;
  });
  EXPECT_EQ(Text(3, FieldName), "Name 3");
}

TEST_F(TuneInfoTest, OutsideDataBaseModeTheActionIsDropped) {
  Catalogue(3);
  State().SourceMode = kModePlaylist;
  Open(3, [&](HeadlessWindow& d) {
    Wait();
    EXPECT_EQ(Shown(d), "XXXXX");
    EXPECT_EQ(State().TuneInfoAction, kInfoIdle);
    EXPECT_EQ(State().PriorityFlag, 0u);
    EXPECT_EQ(State().BusyFlag, 0u);
  });
}

TEST_F(TuneInfoTest, PlayPutsTheRecordOnTheBackHistoryAndAsksForBack) {
  Catalogue(5);
  State().BackHistory[0] = 4;
  State().BackHistory[1] = 2;
  Open(5, [&](HeadlessWindow& d) {
    Wait();
    d.Click(kPlay);
  });
  platform_.Pump();
  EXPECT_EQ(State().BackHistory[0], 5u);
  EXPECT_EQ(State().BackHistory[1], 2u);
  EXPECT_EQ(events_.commands, (std::vector<platform::ControlId>{ids::kBack}));
}

TEST_F(TuneInfoTest, LoadIdReadsTheTagsIntoTheRecord) {
  Catalogue(2);
  std::string tag(128, '\0');
  tag.replace(0, 3, "TAG");
  tag.replace(3, 6, "Tagged");
  tag.replace(33, 6, "Singer");
  std::ofstream(PathIn("t.mp3"), std::ios::binary) << std::string(500, 'U') << tag;
  ASSERT_EQ(OpenStore(path_.c_str(), 1), kStoreToken);
  WriteText(kStoreToken, 3, FieldPath, PathIn("t.mp3").c_str());
  CloseStore(kStoreToken);
  Open(3, [&](HeadlessWindow& d) {
    Wait();
    d.Type(kName, "typed and dropped");
    d.Click(kLoadId);
    Wait();
    EXPECT_EQ(d.GetText(kName), "Tagged");
    EXPECT_EQ(d.GetText(kArtist), "Singer");
  });
  EXPECT_EQ(Text(3, FieldName), "Tagged");
  EXPECT_EQ(Number(3, ValueFieldOf(0)), 32u);
}

TEST_F(TuneInfoTest, HelpOpensTheReadMe) {
  Catalogue(1);
  const std::string page = PathIn("ReadMe.htm");
  std::ofstream(page) << "<html></html>";
  SetText(State().ProgramDir, page.substr(0, page.size() - 10).c_str());
  Open(2, [&](HeadlessWindow& d) { d.Click(kHelp); });
  EXPECT_EQ(platform_.OpenedDocuments(), (std::vector<std::string>{page}));
  EXPECT_TRUE(platform_.MessageBoxes().empty());
}

}  // namespace
}  // namespace vantro
