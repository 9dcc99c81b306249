/*
 * Checks how FileDialog passes a request to the platform and brings the answer back, with a
 * headless platform in place of real dialogs. A test queues an answer, calls FileDialog with a
 * path buffer, and then looks at the return value, the buffer and the record of what was shown.
 * The buffer works both ways: its text is the proposed name, and a chosen path replaces it.
 */
#include <gtest/gtest.h>

#include "catalogue/file_dialog.h"
#include "platform/headless/headless_platform.h"

namespace vantro {
namespace {

using platform::FileDialogAnswer;
using platform::headless::FileDialogShown;

class FileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetCurrent(&headless_); }
  // The headless platform is a member of the fixture, so it is taken out of use before it is
  // destroyed.
  void TearDown() override { platform::SetCurrent(nullptr); }
  platform::headless::HeadlessPlatform headless_;
};

TEST_F(FileDialogTest, OpenAndSaveOfferTheFourFiltersAndTheName) {
  PathText buffer{};
  SetText(buffer, "Playlist.m3u");
  headless_.QueueOpenFile(FileDialogAnswer{"/music/My List #1.m3u", 2});
  EXPECT_NE(FileDialog(nullptr, buffer, 2, kOpenDialog), 0u);
  EXPECT_STREQ(buffer.data(), "/music/My List #1.m3u");

  SetText(buffer, "Vantro.tdx");
  headless_.QueueSaveFile(FileDialogAnswer{"/home/u/cat", 3});
  EXPECT_NE(FileDialog(nullptr, buffer, 3, kSaveDialog), 0u);
  EXPECT_STREQ(buffer.data(), "/home/u/cat");  // no extension is added

  ASSERT_EQ(headless_.FileDialogs().size(), 2u);
  const FileDialogShown& open = headless_.FileDialogs()[0];
  const FileDialogShown& save = headless_.FileDialogs()[1];
  EXPECT_EQ(open.kind, FileDialogShown::Kind::Open);
  EXPECT_EQ(save.kind, FileDialogShown::Kind::Save);
  EXPECT_EQ(open.request.proposedName, "Playlist.m3u");
  EXPECT_EQ(save.request.proposedName, "Vantro.tdx");
  EXPECT_EQ(open.request.filterIndex, 2);
  EXPECT_EQ(save.request.filterIndex, 3);
  EXPECT_TRUE(open.request.title.empty());
  const char* names[] = {"Audio Files", "Playlists", "Tessidex", "All Files"};
  const char* patterns[] = {"*.mid;*.wav;*.mp3;*.rmi;*.aif;*.au;*.snd;*wma", "*.m3u", "*.tdx",
                            "*.*"};
  ASSERT_EQ(open.request.filters.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(open.request.filters[i].name, names[i]);
    EXPECT_EQ(open.request.filters[i].pattern, patterns[i]);
  }
}

TEST_F(FileDialogTest, CancelOtherModesAndPathsThatDoNotFit) {
  PathText buffer{};
  SetText(buffer, "keep");
  headless_.QueueOpenFile(std::nullopt);
  EXPECT_EQ(FileDialog(nullptr, buffer, 0, kOpenDialog), 0u);
  EXPECT_EQ(headless_.FileDialogs().back().request.filterIndex, 1);  // index 0: the first
  EXPECT_STREQ(buffer.data(), "keep");

  // The count below stays at the one cancelled dialog above.
  EXPECT_EQ(FileDialog(nullptr, buffer, 1, 2), 0u);
  EXPECT_EQ(headless_.FileDialogs().size(), 1u);  // mode 2 shows nothing

  // A path of 601 characters does not fit the buffer; it is refused whole, not cut, and the old
  // text stays.
  headless_.QueueOpenFile(FileDialogAnswer{"/" + std::string(600, 'x'), 1});
  EXPECT_EQ(FileDialog(nullptr, buffer, 1, kOpenDialog), 0u);
  EXPECT_STREQ(buffer.data(), "keep");
}

}  // namespace
}  // namespace vantro
