// The fake media player: it plays the media the test told it of, as time passes.
#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/bmp_decode.h"
#include "platform/headless/headless_internal.h"

namespace vantro::platform::headless {

// ---------------------------------------------------------------------------------------------
// The fake media player

namespace {

// Plays no sound: a player is a set of fields in a shared PlayerState, which the methods change
// and the passing of time moves on. FakePlayer's methods reach that state through OnUi and the
// platform's dispatcher, so the platform must outlive the player. The platform keeps the same
// state in players_, where AdvancePlayback adds time to it and either joins the next media or
// stops and posts the end notice. The media counter ties a posted notice to the media it was
// posted for.
class FakePlayer final : public MediaPlayer {
 public:
  FakePlayer(HeadlessPlatform* platform, std::shared_ptr<PlayerState> state)
      : platform_(platform), s_(std::move(state)) {}

  bool Open(const std::string& path) override {
    return OnUi(platform_->dispatcher(), [&] {
      s_->log.push_back("Open " + path);
      // Counts even an open that fails, so notices still queued for the previous media drop
      // themselves when they run.
      s_->media += 1;
      s_->next.clear();
      std::string resolved;
      auto media = platform_->LookUpMedia(path, &resolved);
      s_->path = resolved;
      s_->playing = false;
      s_->paused = false;
      s_->position = 0;
      // Nothing resets closed, so once the player is closed even known media fails to open.
      s_->opened = media.has_value() && !s_->closed;
      s_->end = s_->opened ? media->durationMs : 0;
      s_->seekable = media ? media->seekable : true;
      s_->video = media ? media->video : false;
      return s_->opened;
    });
  }
  void Play() override {
    OnUi(platform_->dispatcher(), [&] {
      s_->log.push_back("Play");
      s_->paused = false;
      // Playback goes on from where the position stands; at the end nothing starts until the
      // position has moved back.
      if (s_->opened && s_->position < s_->end) s_->playing = true;
    });
  }
  void PlayFrom(std::uint32_t positionMs) override {
    OnUi(platform_->dispatcher(), [&] {
      s_->log.push_back("PlayFrom " + std::to_string(positionMs));
      // A jump forgets the next media, even with nothing open; a caller that still wants the join
      // must set it again.
      s_->next.clear();
      if (!s_->opened) return;
      s_->paused = false;
      // With an end of 3000, a jump to 5000 lands on 3000 and leaves playing false; no end notice
      // is posted from here.
      s_->position = s_->seekable ? std::min(positionMs, s_->end) : 0;
      s_->playing = s_->position < s_->end;
    });
  }
  std::uint32_t Position() const override {
    return OnUi(platform_->dispatcher(),
                [&] { return s_->opened ? std::min(s_->position, s_->end) : 0u; });
  }
  std::uint32_t End() const override {
    return OnUi(platform_->dispatcher(), [&] { return s_->opened ? s_->end : 0u; });
  }
  void SetFullScreen(bool fullScreen) override {
    OnUi(platform_->dispatcher(), [&] {
      s_->log.push_back(std::string("FullScreen ") + (fullScreen ? "1" : "0"));
      if (!s_->closed) s_->fullScreen = fullScreen;
    });
  }
  bool IsFullScreen() const override {
    return OnUi(platform_->dispatcher(), [&] { return s_->fullScreen; });
  }
  bool HasVideo() const override {
    return OnUi(platform_->dispatcher(), [&] { return s_->opened && s_->video; });
  }
  void SetGeometry(const Rect& r) override {
    OnUi(platform_->dispatcher(), [&] {
      if (!s_->closed) s_->geometry = r;
    });
  }
  void SetTopMost(bool topMost) override {
    OnUi(platform_->dispatcher(), [&] {
      s_->log.push_back(std::string("TopMost ") + (topMost ? "1" : "0"));
      if (!s_->closed) s_->topMost = topMost;
    });
  }
  void Close() override {
    OnUi(platform_->dispatcher(), [&] {
      // The destructor calls Close too; returning here keeps a second "Close" out of the log.
      if (s_->closed) return;
      s_->log.push_back("Close");
      s_->closed = true;
      s_->next.clear();
      s_->opened = false;
      s_->playing = false;
      s_->paused = false;
      s_->fullScreen = false;
    });
  }
  void Pause() override {
    OnUi(platform_->dispatcher(), [&] {
      // Pausing needs running playback, so paused and playing are never both true.
      if (!s_->opened || !s_->playing) return;
      s_->log.push_back("Pause");
      s_->playing = false;
      s_->paused = true;
    });
  }
  bool IsPaused() const override {
    // BreakPlayback leaves paused as it was, so opened has to be tested as well.
    return OnUi(platform_->dispatcher(), [&] { return s_->opened && s_->paused; });
  }
  bool Seekable() const override {
    return OnUi(platform_->dispatcher(), [&] { return s_->opened && s_->seekable; });
  }
  void SetVolume(double volume) override {
    OnUi(platform_->dispatcher(), [&] { s_->volume = std::clamp(volume, 0.0, 1.0); });
  }
  double Volume() const override {
    return OnUi(platform_->dispatcher(), [&] { return s_->volume; });
  }
  bool NoSoundOutput() const override {
    return OnUi(platform_->dispatcher(), [&] { return s_->opened && !platform_->SoundOutput(); });
  }
  void SetNextMedia(const std::string& path) override {
    OnUi(platform_->dispatcher(), [&] {
      // The path is looked up only when the current media runs out, so an unknown one is accepted
      // here and then simply does not join.
      if (s_->opened) s_->next = path;
    });
  }
  void SetStartedNext(std::function<void(const std::string&)> notice) override {
    OnUi(platform_->dispatcher(), [&] { s_->startedNext = std::move(notice); });
  }
  void SetEndOfMedia(std::function<void()> notice) override {
    OnUi(platform_->dispatcher(), [&] { s_->endNotice = std::move(notice); });
  }
  ~FakePlayer() override { Close(); }

 private:
  HeadlessPlatform* platform_;
  std::shared_ptr<PlayerState> s_;
};

}  // namespace

std::unique_ptr<MediaPlayer> HeadlessPlatform::CreatePlayer(Window& parent) {
  (void)parent;
  return Ui([&]() -> std::unique_ptr<MediaPlayer> {
    // Shared with players_, so the log and final state can still be read after the player is
    // destroyed.
    auto state = std::make_shared<PlayerState>();
    players_.push_back(state);
    return std::make_unique<FakePlayer>(this, state);
  });
}

std::optional<FakeMedia> HeadlessPlatform::LookUpMedia(const std::string& path,
                                                       std::string* resolved) const {
  *resolved = path;
  auto it = media_.find(path);
  // A match on the path as given leaves resolved unchanged, even when it is relative.
  if (it != media_.end()) return it->second;
  std::error_code ec;
  std::filesystem::path p(path);
  if (p.is_relative()) {
    // With /t as working directory, "a/../b" becomes "/t/b"; resolved keeps that form even if the
    // media is unknown.
    auto abs = (std::filesystem::current_path(ec) / p).lexically_normal().string();
    if (!ec) {
      *resolved = abs;
      it = media_.find(abs);
      if (it != media_.end()) return it->second;
    }
  }
  return std::nullopt;
}

void HeadlessPlatform::PostEndNotice(const std::shared_ptr<PlayerState>& p) {
  if (!p->endNotice) return;
  p->endNotices += 1;
  // Posted, not called, because AdvancePlayback is looping over players_ and a callback that
  // creates a player would change that vector. The work holds the state alive and checks again
  // when it runs: a newer open, a join or a close since then silences it, though endNotices has
  // already counted it.
  dispatcher_.Post([p, media = p->media] {
    if (p->media == media && !p->closed && p->endNotice) p->endNotice();
  });
}

void HeadlessPlatform::BreakPlayback(PlayerState& player) {
  const bool wasOpen = player.opened;
  player.opened = false;
  player.playing = false;
  player.position = 0;
  player.end = 0;
  // Breaking media that is not open posts nothing, so a repeated break gives no second notice.
  if (!wasOpen) return;
  for (auto& p : players_) {
    if (p.get() == &player) PostEndNotice(p);
  }
}

std::optional<Image> HeadlessPlatform::DecodeImage(std::span<const std::uint8_t> bytes) const {
  if (auto bmp = DecodeBmp(bytes)) return bmp;
  if (imageDecoder_) {
    auto img = imageDecoder_(bytes);
    // Multiplied in 64 bits, since 65536 × 65536 would wrap to 0 in 32 and pass the limit.
    if (img && std::uint64_t(img->width) * std::uint64_t(img->height) <= kMaxImagePixels)
      return img;
  }
  return std::nullopt;
}

void HeadlessPlatform::AdvancePlayback(std::uint32_t ms) {
  for (auto& p : players_) {
    if (!p->opened || !p->playing) continue;
    // The sum is 64 bits wide so that a position near the 32-bit limit cannot wrap and miss the
    // end.
    std::uint64_t pos = static_cast<std::uint64_t>(p->position) + ms;
    if (pos >= p->end) {
      std::string resolved;
      // From position 900 of 1000, 300 ms gives pos 1200, which is 200 past the end. A next media
      // of 500 joins at position 200; one of 200 or less does not, and playback ends at 1000. One
      // call joins at most one media per player.
      const auto next = p->next.empty() ? std::nullopt : LookUpMedia(p->next, &resolved);
      // Audio after audio follows at once: the rest of the time plays in the next media.
      if (next && !next->video && !p->video && next->durationMs > pos - p->end) {
        const std::string path = p->next;
        p->next.clear();
        // The join counts as new media, so an end notice still queued for the old one is dropped.
        p->media += 1;
        p->joined += 1;
        p->path = resolved;
        p->position = static_cast<std::uint32_t>(pos - p->end);
        p->end = next->durationMs;
        p->seekable = next->seekable;
        p->log.push_back("Joined " + path);
        if (p->startedNext) {
          // Takes its own copy of the path, because next has been cleared and may be set again
          // before this runs.
          dispatcher_.Post([p, media = p->media, path] {
            if (p->media == media && !p->closed && p->startedNext) p->startedNext(path);
          });
        }
        continue;
      }
      p->position = p->end;
      p->playing = false;
      PostEndNotice(p);
    } else {
      p->position = static_cast<std::uint32_t>(pos);
    }
  }
}

}  // namespace vantro::platform::headless
