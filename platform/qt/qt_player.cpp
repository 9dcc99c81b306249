#include <QAudioOutput>
#include <QEventLoop>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoWidget>

#include <algorithm>
#include <optional>

#include "platform/qt/qt_internal.h"

namespace vantro::platform::qt {

namespace {

// How long Open waits for the media to load before it counts as unplayable.
constexpr int kLoadTimeoutMs = 5000;

// The video window. It is a child of the main window and goes with it; before it goes it lets
// its player drop it, so that no media pipeline ever draws into a window that is gone.
class PlayerVideo final : public QVideoWidget {
 public:
  explicit PlayerVideo(QWidget* parent) : QVideoWidget(parent) {}
  ~PlayerVideo() override {
    if (going) going();
  }
  std::function<void()> going;
};

class QtPlayer final : public MediaPlayer {
 public:
  QtPlayer(QtPlatform* platform, QWidget* parent) : platform_(platform) {
    player_ = new QMediaPlayer();
    audio_ = new QAudioOutput(player_);
    player_->setAudioOutput(audio_);
    auto* video = new PlayerVideo(parent);
    video->going = [this] { VideoGoing(); };
    video_ = video;
    video_->hide();
    video_->setAttribute(Qt::WA_DeleteOnClose, false);
    player_->setVideoOutput(video_);
    QObject::connect(player_, &QMediaPlayer::mediaStatusChanged, player_,
                     [this](QMediaPlayer::MediaStatus s) { StatusChanged(s); });
    QObject::connect(player_, &QMediaPlayer::errorOccurred, player_,
                     [this](QMediaPlayer::Error e, const QString&) {
                       if (e != QMediaPlayer::NoError) Fail();
                     });
    QObject::connect(player_, &QMediaPlayer::seekableChanged, player_, [this](bool seekable) {
      // A seek asked for before the media could seek is carried out now.
      if (seekable && pendingSeek_) {
        std::uint32_t to = *pendingSeek_;
        pendingSeek_.reset();
        Seek(to);
      }
    });
    QObject::connect(player_, &QMediaPlayer::hasVideoChanged, player_,
                     [this](bool) { UpdateVideoVisibility(); });
  }

  ~QtPlayer() override {
    if (video_) video_->going = nullptr;
    Close();
  }

  // The main window is being destroyed: the tune stops and nothing draws into the window.
  void VideoGoing() {
    if (player_) {
      player_->stop();
      player_->setVideoOutput(static_cast<QObject*>(nullptr));
    }
    failed_ = true;
  }

  bool Open(const std::string& path) override {
    return RunOnUi(platform_->dispatcher(), [&] {
      if (closed_) return false;
      Reset();
      media_ += 1;
      QFileInfo info(QString::fromUtf8(path.data(), static_cast<int>(path.size())));
      if (!info.isFile() || !info.isReadable()) {
        failed_ = true;
        return false;
      }
      loading_ = true;
      player_->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
      WaitUntil([this] { return !loading_; }, kLoadTimeoutMs);
      if (loading_) {
        loading_ = false;
        Fail();
      }
      if (failed_) return false;
      // MPEG streams made by ffmpeg start their clock at about half a second: positions and
      // seeks are taken relative to where the loaded media stands.
      startOffset_ = std::max<qint64>(0, player_->position());
      end_ = static_cast<std::uint32_t>(std::max<qint64>(0, player_->duration()));
      if (end_ == 0) {
        // Some demuxers tell the length a moment after loading.
        WaitUntil([this] { return player_->duration() > 0 || failed_; }, 1000);
        end_ = failed_ ? 0 : static_cast<std::uint32_t>(std::max<qint64>(0, player_->duration()));
      }
      return !failed_;
    });
  }

  void Play() override {
    RunOnUi(platform_->dispatcher(), [&] {
      if (!Playable() || atEnd_) return;
      playedOnce_ = true;
      player_->play();
      UpdateVideoVisibility();
    });
  }

  void PlayFrom(std::uint32_t positionMs) override {
    RunOnUi(platform_->dispatcher(), [&] {
      if (!Playable()) return;
      std::uint32_t to = std::min(positionMs, end_);
      if (end_ > 0 && to >= end_) {
        player_->pause();
        atEnd_ = true;
        return;
      }
      atEnd_ = false;
      playedOnce_ = true;
      if (player_->isSeekable()) {
        pendingSeek_.reset();
        Seek(to);
      } else {
        // Until the media says it can seek, a seek is ignored: keep it for seekableChanged.
        pendingSeek_ = to;
      }
      if (player_->playbackState() != QMediaPlayer::PlayingState) player_->play();
      UpdateVideoVisibility();
    });
  }

  std::uint32_t Position() const override {
    return RunOnUi(platform_->dispatcher(), [&]() -> std::uint32_t {
      if (!Playable()) return 0;
      if (atEnd_) return end_;
      qint64 p = player_->position() - startOffset_;
      return static_cast<std::uint32_t>(std::clamp<qint64>(p, 0, end_));
    });
  }

  std::uint32_t End() const override {
    return RunOnUi(platform_->dispatcher(), [&]() -> std::uint32_t { return Playable() ? end_ : 0; });
  }

  void SetFullScreen(bool fullScreen) override {
    RunOnUi(platform_->dispatcher(), [&] {
      if (closed_) return;
      fullScreen_ = fullScreen;
      UpdateVideoVisibility();
    });
  }

  bool IsFullScreen() const override { return RunOnUi(platform_->dispatcher(), [&] { return fullScreen_; }); }

  void SetGeometry(const Rect& r) override {
    RunOnUi(platform_->dispatcher(), [&] {
      if (closed_) return;
      geometry_ = r;
      if (video_ && !video_->isFullScreen()) video_->setGeometry(r.x, r.y, std::max(0, r.w), std::max(0, r.h));
    });
  }

  void SetTopMost(bool topMost) override {
    RunOnUi(platform_->dispatcher(), [&] {
      topMost_ = topMost;
      if (video_ && topMost) video_->raise();
    });
  }

  void SetEndOfMedia(std::function<void()> notice) override {
    RunOnUi(platform_->dispatcher(), [&] { notice_ = std::move(notice); });
  }

  void Close() override {
    RunOnUi(platform_->dispatcher(), [&] {
      if (closed_) return;
      closed_ = true;
      loading_ = false;
      notice_ = nullptr;
      if (player_) {
        player_->stop();
        QObject::disconnect(player_, nullptr, nullptr, nullptr);
        player_->deleteLater();
        player_ = nullptr;
      }
      if (video_) {
        video_->going = nullptr;
        video_->hide();
        video_->deleteLater();
        video_ = nullptr;
      }
    });
  }

 private:
  // Seeks take the same clock as positions, but the player refuses targets past the length: the
  // last part of a media whose clock starts late is reached without the offset, a little early.
  void Seek(std::uint32_t to) {
    qint64 target = startOffset_ + to;
    if (target > player_->duration()) target = to;
    player_->setPosition(target);
  }

  bool Playable() const { return !closed_ && !failed_ && !loading_ && player_; }

  void Reset() {
    player_->stop();
    playedOnce_ = false;
    failed_ = false;
    atEnd_ = false;
    end_ = 0;
    startOffset_ = 0;
    pendingSeek_.reset();
  }

  // Tells the owner, from the event loop rather than from inside the media's own signal, that
  // the media open now is over. A notice for media replaced meanwhile is dropped.
  void PostEndNotice() {
    if (!notice_) return;
    platform_->dispatcher().Post([this, alive = QPointer<QMediaPlayer>(player_), media = media_] {
      if (alive && !closed_ && media == media_ && notice_) notice_();
    });
  }

  void Fail() {
    // Media that broke while it played is over for the owner at once; one that never opened
    // is told by Open's answer.
    if (!failed_ && !loading_ && playedOnce_) PostEndNotice();
    failed_ = true;
    loading_ = false;
    end_ = 0;
    pendingSeek_.reset();
    if (player_) player_->stop();
    UpdateVideoVisibility();
  }

  void StatusChanged(QMediaPlayer::MediaStatus s) {
    switch (s) {
      case QMediaPlayer::LoadedMedia:
        loading_ = false;
        break;
      case QMediaPlayer::InvalidMedia:
        Fail();
        break;
      case QMediaPlayer::EndOfMedia:
        // The position stays at the end, where the play cycle looks for it.
        if (!failed_ && !atEnd_) {
          atEnd_ = true;
          PostEndNotice();
        }
        break;
      default:
        break;
    }
  }

  void UpdateVideoVisibility() {
    if (!video_) return;
    bool show = !closed_ && !failed_ && player_ && player_->hasVideo();
    if (!show) {
      if (video_->isFullScreen()) video_->setFullScreen(false);
      video_->hide();
      return;
    }
    if (fullScreen_ != video_->isFullScreen()) video_->setFullScreen(fullScreen_);
    if (!fullScreen_) video_->setGeometry(geometry_.x, geometry_.y, std::max(0, geometry_.w), std::max(0, geometry_.h));
    video_->show();
    if (topMost_) video_->raise();
  }

  // Runs the event loop (timers and queued work of the program held back) until done() holds.
  template <class Pred>
  void WaitUntil(Pred done, int timeoutMs) {
    if (done()) return;
    platform_->Gate();
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (done()) loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    platform_->Ungate();
  }

  QtPlatform* platform_;
  QMediaPlayer* player_ = nullptr;
  QAudioOutput* audio_ = nullptr;
  QPointer<PlayerVideo> video_;
  std::uint32_t end_ = 0;
  qint64 startOffset_ = 0;
  std::optional<std::uint32_t> pendingSeek_;
  Rect geometry_;
  bool loading_ = false;
  bool failed_ = false;
  bool atEnd_ = false;
  bool closed_ = false;
  bool fullScreen_ = false;
  bool topMost_ = false;
  bool playedOnce_ = false;
  std::uint64_t media_ = 0;  // counts the opens
  std::function<void()> notice_;
};

}  // namespace

std::unique_ptr<MediaPlayer> QtPlatform::CreatePlayer(Window& parent) {
  return Ui([&]() -> std::unique_ptr<MediaPlayer> {
    return std::make_unique<QtPlayer>(this, WidgetOf(&parent));
  });
}

}  // namespace vantro::platform::qt
