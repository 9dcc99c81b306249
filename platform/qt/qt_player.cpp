#include <QtMultimedia/qaudio.h>
#include <QAudioDevice>
#include <QAudioOutput>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QScreen>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/qt/qt_internal.h"
#include "platform/qt/qt_media_engine.h"

namespace vantro::platform::qt {

namespace {

// How long Open waits for the media to load before it counts as unplayable.
constexpr int kLoadTimeoutMs = 5000;

// What a glance at the head of the file tells: empty files, pictures and plain texts are no media
// for either engine, and are given up before any pipeline spends its time on them.
bool PlainlyNotMedia(const QString& absolutePath) {
  QFile file(absolutePath);
  if (!file.open(QIODevice::ReadOnly)) return true;
  const QByteArray head = file.read(512);
  if (head.isEmpty()) return true;
  using namespace std::string_view_literals;
  static constexpr std::string_view kPictures[] = {"BM"sv,   "\x89PNG"sv, "\xFF\xD8\xFF"sv,
                                                   "GIF8"sv, "II*\0"sv,   "MM\0*"sv};
  for (const std::string_view magic : kPictures) {
    if (head.startsWith(QByteArray(magic.data(), static_cast<int>(magic.size())))) return true;
  }
  if (head.startsWith("RIFF") && head.mid(8, 4) == "WEBP") return true;
  // Text: printable bytes and line ends only. Every media container starts with binary bytes
  // (ID3 headers hold zeros, frame syncs and chunk sizes are not text).
  const bool text = std::all_of(head.begin(), head.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 0x20 && u < 0x7F) || u == '\n' || u == '\r' || u == '\t';
  });
  return text;
}

// The video window. It belongs to the main window and goes with it, also while it stands as a
// window of its own; before it goes it lets its player drop it, so that no media pipeline ever
// draws into a window that is gone. It watches the main window, whose size and state decide
// where the picture can be seen.
class PlayerVideo final : public QVideoWidget {
 public:
  explicit PlayerVideo(QWidget* parent) : QVideoWidget(parent), owner_(parent) {
    if (owner_) owner_->installEventFilter(this);
  }
  ~PlayerVideo() override {
    if (owner_) owner_->removeEventFilter(this);
    if (going) going();
  }
  std::function<void()> going;
  std::function<void()> ownerChanged;  // the main window was resized, shown, hidden or minimised

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == owner_ && ownerChanged) {
      switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange: ownerChanged(); break;
        default: break;
      }
    }
    return QVideoWidget::eventFilter(watched, event);
  }
  // The user closing the picture's window puts it away until the player is asked again.
  void closeEvent(QCloseEvent* event) override {
    if (isWindow() && closedByUser) closedByUser();
    QVideoWidget::closeEvent(event);
  }

 public:
  std::function<void()> closedByUser;

 private:
  QPointer<QWidget> owner_;
};

// Qt Multimedia, for whatever may carry pictures. The media draws into a sink of its own that
// never changes, and each picture goes on to the video widget of the moment: the widget may be
// replaced while the media plays without the pipeline noticing.
class VideoEngine final : public MediaEngine {
 public:
  VideoEngine(QVideoWidget* video, EngineEvents events)
      : events_(std::move(events)), target_(video) {
    player_ = new QMediaPlayer();
    output_ = new QAudioOutput(player_);
    sink_ = new QVideoSink(player_);
    player_->setAudioOutput(output_);
    player_->setVideoSink(sink_);
    QObject::connect(sink_, &QVideoSink::videoFrameChanged, player_,
                     [this](const QVideoFrame& frame) {
                       if (target_) target_->videoSink()->setVideoFrame(frame);
                     });
    QObject::connect(player_, &QMediaPlayer::mediaStatusChanged, player_,
                     [this](QMediaPlayer::MediaStatus s) {
                       if (s == QMediaPlayer::LoadedMedia && events_.loaded) events_.loaded();
                       if (s == QMediaPlayer::InvalidMedia && events_.failed) events_.failed();
                       if (s == QMediaPlayer::EndOfMedia && events_.ended) events_.ended();
                     });
    QObject::connect(player_, &QMediaPlayer::errorOccurred, player_,
                     [this](QMediaPlayer::Error e, const QString&) {
                       if (e != QMediaPlayer::NoError && events_.failed) events_.failed();
                     });
    QObject::connect(player_, &QMediaPlayer::seekableChanged, player_, [this](bool seekable) {
      if (events_.seekable) events_.seekable(seekable);
    });
    QObject::connect(player_, &QMediaPlayer::hasVideoChanged, player_, [this](bool v) {
      if (events_.hasVideo) events_.hasVideo(v);
    });
  }

  ~VideoEngine() override {
    player_->stop();
    QObject::disconnect(player_, nullptr, nullptr, nullptr);
    QObject::disconnect(sink_, nullptr, nullptr, nullptr);
    player_->deleteLater();
  }

  // The picture goes to another widget.
  void BindVideo(QVideoWidget* video) {
    target_ = video;
    if (target_) target_->videoSink()->setVideoFrame(sink_->videoFrame());
  }

  // The window is going: nothing may draw into it any more.
  void DropVideo() {
    target_ = nullptr;
    player_->stop();
  }

  void Load(const QString& absolutePath) override {
    player_->stop();
    player_->setSource(QUrl::fromLocalFile(absolutePath));
  }
  void Unload() override { player_->stop(); }
  void Play() override { player_->play(); }
  void Pause() override { player_->pause(); }
  bool Playing() const override { return player_->playbackState() == QMediaPlayer::PlayingState; }
  bool Seekable() const override { return player_->isSeekable(); }
  void Seek(std::int64_t ms) override { player_->setPosition(ms); }
  std::int64_t Position() const override { return player_->position(); }
  std::int64_t Duration() const override { return std::max<qint64>(0, player_->duration()); }
  bool HasVideo() const override { return player_->hasVideo(); }
  bool NoSoundOutput() const override { return QMediaDevices::audioOutputs().isEmpty(); }
  void SetVolume(double volume) override {
    output_->setVolume(static_cast<float>(
        QAudio::convertVolume(volume, QAudio::LogarithmicVolumeScale, QAudio::LinearVolumeScale)));
  }

 private:
  EngineEvents events_;
  QMediaPlayer* player_ = nullptr;
  QAudioOutput* output_ = nullptr;
  QVideoSink* sink_ = nullptr;
  QPointer<QVideoWidget> target_;  // where the pictures go; none once the window is gone
};

class QtPlayer final : public MediaPlayer {
 public:
  QtPlayer(QtPlatform* platform, QWidget* parent) : platform_(platform) {
    owner_ = parent;
    video_ = NewVideo(Qt::Widget);
    // Each engine's events count only while it is the one playing.
    auto events = [this](bool audio) {
      auto mine = [this, audio] {
        return !closed_ && engine_ != nullptr &&
               engine_ ==
                   (audio ? audioEngine_.get() : static_cast<MediaEngine*>(videoEngine_.get()));
      };
      EngineEvents e;
      e.loaded = [this, mine] {
        if (!mine()) return;
        loading_ = false;
        Wake();
      };
      e.failed = [this, mine] {
        if (!mine()) return;
        Fail();
        Wake();
      };
      e.ended = [this, mine] {
        // The position stays at the end, where the play cycle looks for it.
        if (!mine() || failed_ || atEnd_) return;
        atEnd_ = true;
        PostEndNotice();
      };
      e.seekable = [this, mine](bool seekable) {
        // A seek asked for before the media could seek is carried out now.
        if (!mine() || !seekable || !pendingSeek_) return;
        std::uint32_t to = *pendingSeek_;
        pendingSeek_.reset();
        Seek(to);
      };
      e.hasVideo = [this, mine](bool) {
        if (mine()) UpdateVideoVisibility();
      };
      e.advanced = [this, mine](const QString& absolute) {
        if (!mine()) return;
        Joined(OfferedPath(absolute));
      };
      return e;
    };
    videoEngine_ = std::make_unique<VideoEngine>(video_, events(false));
    audioEngine_ = MakeAudioEngine(events(true));
    ApplyVolume();
  }

  ~QtPlayer() override {
    if (video_) video_->going = nullptr;
    Close();
  }

  PlayerVideo* NewVideo(Qt::WindowFlags flags) {
    auto* video = new PlayerVideo(owner_);
    video->going = [this] { VideoGoing(); };
    // Placed once the change has settled, and once for a burst of them.
    video->ownerChanged = [this] { UpdateVideoVisibility(); };
    video->closedByUser = [this] { dismissed_ = true; };
    video->hide();
    video->setAttribute(Qt::WA_DeleteOnClose, false);
    if (flags != Qt::Widget) video->setWindowFlags(flags);
    return video;
  }

  // A picture whose window is made anew (a child that becomes a window, or the other way) shows
  // only grey from then on: the media draws into a new widget made for the new place instead.
  void RemakeVideo(Qt::WindowFlags flags) {
    if (!video_->testAttribute(Qt::WA_WState_Created)) {
      video_->setParent(owner_, flags);
      return;
    }
    PlayerVideo* old = video_;
    old->going = nullptr;
    old->ownerChanged = nullptr;
    old->closedByUser = nullptr;
    video_ = NewVideo(flags);
    if (videoEngine_) videoEngine_->BindVideo(video_);
    old->hide();
    old->deleteLater();
  }

  // The main window is being destroyed: the tune stops and nothing draws into the window.
  void VideoGoing() {
    if (videoEngine_) videoEngine_->DropVideo();
    if (audioEngine_) audioEngine_->Unload();
    failed_ = true;
  }

  void SetReplayGain(bool on, double fallbackGainDb) override {
    RunOnUi(platform_->dispatcher(), [&] {
      // Qt Multimedia has no place for it in its pipeline: only the audio engine levels.
      if (audioEngine_) audioEngine_->SetReplayGain(on, fallbackGainDb);
      return true;
    });
  }

  bool Open(const std::string& path) override {
    return RunOnUi(platform_->dispatcher(), [&] {
      if (closed_) return false;
      Reset();
      offered_.clear();
      media_ += 1;
      dismissed_ = false;
      QFileInfo info(QString::fromUtf8(path.data(), static_cast<int>(path.size())));
      // What cannot be opened ends the media before it, picture and sound.
      if (!info.isFile() || !info.isReadable()) {
        Fail();
        return false;
      }
      const QString absolute = info.absoluteFilePath();
      title_ = info.fileName();
      if (PlainlyNotMedia(absolute)) {
        Fail();
        return false;
      }
      MediaEngine* next = audioEngine_ && IsAudioOnlyFile(absolute)
                              ? static_cast<MediaEngine*>(audioEngine_.get())
                              : videoEngine_.get();
      if (engine_ != nullptr && engine_ != next) engine_->Unload();
      engine_ = next;
      loading_ = true;
      engine_->Load(absolute);
      WaitUntil([this] { return !loading_; }, kLoadTimeoutMs);
      if (loading_) {
        loading_ = false;
        Fail();
      }
      if (failed_) return false;
      // MPEG streams made by ffmpeg start their clock at about half a second: positions and
      // seeks are taken relative to where the loaded media stands.
      startOffset_ = std::max<std::int64_t>(0, engine_->Position());
      end_ = static_cast<std::uint32_t>(engine_->Duration());
      if (end_ == 0) {
        // Some demuxers tell the length a moment after loading.
        WaitUntil([this] { return failed_ || engine_->Duration() > 0; }, 1000);
        end_ = failed_ ? 0 : static_cast<std::uint32_t>(engine_->Duration());
      }
      UpdateVideoVisibility();
      return !failed_;
    });
  }

  void Play() override {
    RunOnUi(platform_->dispatcher(), [&] {
      if (!Playable() || atEnd_) return;
      if (joinedLength_) return;  // the joined media plays already
      paused_ = false;
      playedOnce_ = true;
      engine_->Play();
      UpdateVideoVisibility();
    });
  }

  void PlayFrom(std::uint32_t positionMs) override {
    RunOnUi(platform_->dispatcher(), [&] {
      if (!Playable()) return;
      std::uint32_t to = std::min(positionMs, end_);
      paused_ = false;
      ForgetNext();
      if (end_ > 0 && to >= end_) {
        engine_->Pause();
        atEnd_ = true;
        return;
      }
      atEnd_ = false;
      playedOnce_ = true;
      if (engine_->Seekable()) {
        pendingSeek_.reset();
        Seek(to);
      } else {
        // Until the media says it can seek, a seek is ignored: keep it for when it can.
        pendingSeek_ = to;
      }
      if (!engine_->Playing()) engine_->Play();
      UpdateVideoVisibility();
    });
  }

  std::uint32_t Position() const override {
    return RunOnUi(platform_->dispatcher(), [&]() -> std::uint32_t {
      if (!Playable()) return 0;
      if (atEnd_) return end_;
      std::int64_t p = engine_->Position() - startOffset_;
      return static_cast<std::uint32_t>(std::clamp<std::int64_t>(p, 0, end_));
    });
  }

  std::uint32_t End() const override {
    return RunOnUi(platform_->dispatcher(),
                   [&]() -> std::uint32_t { return Playable() ? end_ : 0; });
  }

  void SetFullScreen(bool fullScreen) override {
    RunOnUi(platform_->dispatcher(), [&] {
      if (closed_) return;
      fullScreen_ = fullScreen;
      dismissed_ = false;
      UpdateVideoVisibility();
    });
  }

  bool IsFullScreen() const override {
    return RunOnUi(platform_->dispatcher(), [&] { return fullScreen_; });
  }

  void SetGeometry(const Rect& r) override {
    RunOnUi(platform_->dispatcher(), [&] {
      if (closed_) return;
      geometry_ = r;
      UpdateVideoVisibility();
    });
  }

  void SetTopMost(bool topMost) override {
    RunOnUi(platform_->dispatcher(), [&] {
      topMost_ = topMost;
      UpdateVideoVisibility();
    });
  }

  bool HasVideo() const override {
    return RunOnUi(platform_->dispatcher(), [&] { return Playable() && engine_->HasVideo(); });
  }

  void Pause() override {
    RunOnUi(platform_->dispatcher(), [&] {
      if (!Playable() || atEnd_ || paused_ || !engine_->Playing()) return;
      paused_ = true;
      engine_->Pause();
    });
  }

  bool IsPaused() const override {
    return RunOnUi(platform_->dispatcher(), [&] { return Playable() && paused_; });
  }

  bool Seekable() const override {
    return RunOnUi(platform_->dispatcher(), [&] { return Playable() && engine_->Seekable(); });
  }

  void SetVolume(double volume) override {
    RunOnUi(platform_->dispatcher(), [&] {
      volume_ = std::clamp(volume, 0.0, 1.0);
      ApplyVolume();
    });
  }

  double Volume() const override {
    return RunOnUi(platform_->dispatcher(), [&] { return volume_; });
  }

  bool NoSoundOutput() const override {
    return RunOnUi(platform_->dispatcher(), [&] { return Playable() && engine_->NoSoundOutput(); });
  }

  void SetNextMedia(const std::string& path) override {
    RunOnUi(platform_->dispatcher(), [&] {
      if (!audioEngine_ || engine_ != audioEngine_.get() || !Playable()) return;
      QString absolute;
      if (!path.empty()) {
        QFileInfo info(QString::fromUtf8(path.data(), static_cast<int>(path.size())));
        absolute = info.absoluteFilePath();
        // Only audio follows audio; what would fail to open is left to the usual start.
        if (!info.isFile() || !info.isReadable() || !IsAudioOnlyFile(absolute) ||
            PlainlyNotMedia(absolute))
          absolute.clear();
      }
      if (!absolute.isEmpty()) {
        // The start is told with the owner's name of the media: the last few offered are kept,
        // since one may start after the owner has offered another.
        if (offered_.size() >= kOfferedKept) offered_.erase(offered_.begin());
        offered_.emplace_back(absolute, path);
      }
      audioEngine_->SetNext(absolute);
    });
  }

  void SetStartedNext(std::function<void(const std::string&)> notice) override {
    RunOnUi(platform_->dispatcher(), [&] { startedNext_ = std::move(notice); });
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
      engine_ = nullptr;
      audioEngine_.reset();
      videoEngine_.reset();
      if (video_) {
        video_->going = nullptr;
        video_->ownerChanged = nullptr;
        video_->closedByUser = nullptr;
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
    std::int64_t target = startOffset_ + to;
    if (target > engine_->Duration()) target = to;
    engine_->Seek(target);
  }

  bool Playable() const { return !closed_ && !failed_ && !loading_ && engine_ != nullptr; }

  void ForgetNext() {
    if (audioEngine_) audioEngine_->SetNext(QString());
  }

  std::string OfferedPath(const QString& absolute) const {
    for (auto it = offered_.rbegin(); it != offered_.rend(); ++it) {
      if (it->first == absolute) return it->second;
    }
    return absolute.toStdString();
  }

  // The next media follows without a gap: it is the open one now. Its length may be known a
  // moment after its stream starts; the owner hears of it once it is.
  void Joined(const std::string& path) {
    Reset();
    media_ += 1;
    playedOnce_ = true;
    joinedLength_ = true;
    end_ = static_cast<std::uint32_t>(engine_->Duration());
    const std::uint64_t media = media_;
    auto tell = [this, path, media, alive = std::weak_ptr<int>(life_)](auto& self,
                                                                       int triesLeft) -> void {
      if (alive.expired() || closed_ || media != media_) return;
      // Asked again: at the very start the pipeline may still answer with the length before.
      if (const auto d = engine_->Duration(); d > 0) end_ = static_cast<std::uint32_t>(d);
      if (end_ == 0 && triesLeft > 0) {
        QTimer::singleShot(10, [self, triesLeft] { self(self, triesLeft - 1); });
        return;
      }
      joinedLength_ = false;
      if (startedNext_) startedNext_(path);
    };
    platform_->dispatcher().Post([tell] { tell(tell, 50); });
  }

  void ApplyVolume() {
    if (audioEngine_) audioEngine_->SetVolume(volume_);
    if (videoEngine_) videoEngine_->SetVolume(volume_);
  }

  void Reset() {
    playedOnce_ = false;
    paused_ = false;
    joinedLength_ = false;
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
    platform_->dispatcher().Post([this, alive = std::weak_ptr<int>(life_), media = media_] {
      if (!alive.expired() && !closed_ && media == media_ && notice_) notice_();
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
    if (engine_ != nullptr) engine_->Unload();
    UpdateVideoVisibility();
  }

  // Where the picture can be seen: filling the screen; in the main window at its rectangle when
  // the window holds it; else, while the main window shows, in a window of its own at the
  // rectangle's place on the screen (the mini window is far too small for it). A main window
  // hidden in the tray (or gone) takes the picture with it; a minimised one leaves only a
  // picture that fills the screen.
  enum class Place { kHidden, kInOwner, kOwnWindow, kFullScreen };

  Place VideoPlace() const {
    if (closed_ || failed_ || dismissed_ || engine_ == nullptr || !engine_->HasVideo())
      return Place::kHidden;
    if (!owner_ || !owner_->isVisible()) return Place::kHidden;
    if (fullScreen_) return Place::kFullScreen;
    if (geometry_.w <= 0 || geometry_.h <= 0 || owner_->isMinimized()) return Place::kHidden;
    const QRect r(geometry_.x, geometry_.y, geometry_.w, geometry_.h);
    return owner_->rect().contains(r) ? Place::kInOwner : Place::kOwnWindow;
  }

  QScreen* VideoScreen() const {
    QScreen* screen = owner_ ? owner_->screen() : nullptr;
    return screen ? screen : QGuiApplication::primaryScreen();
  }

  // The place is taken from the event loop, once for a run of calls: a tune change asks for the
  // window, then for full screen, and the picture goes straight to where it ends up. While media
  // loads, the picture before stays where it is.
  void UpdateVideoVisibility() {
    if (!video_ || placeQueued_) return;
    placeQueued_ = true;
    // Not tied to the widget: a widget replaced meanwhile would take the call with it.
    QTimer::singleShot(0, [this, alive = std::weak_ptr<int>(life_)] {
      if (alive.expired()) return;
      placeQueued_ = false;
      PlaceVideo();
    });
  }

  void PlaceVideo() {
    if (!video_ || loading_) return;
    const Place place = VideoPlace();
    const bool wasActive = video_->isWindow() && video_->isActiveWindow();
    if (place == Place::kHidden) {
      video_->hide();
      return;
    }
    // The window flags say what the widget is; new flags hide it, so they change only when the
    // place does.
    Qt::WindowFlags flags = Qt::Widget;
    if (place == Place::kOwnWindow) {
      // A plain window, not a tool window: window managers keep those above the main window,
      // and the mini window's buttons must stay where they can be pressed.
      flags =
          Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    } else if (place == Place::kFullScreen) {
      flags = Qt::Window | Qt::FramelessWindowHint;
    }
    if (place == Place::kFullScreen && topMost_) flags |= Qt::WindowStaysOnTopHint;
    const bool remade = video_->windowFlags() != flags;
    if (remade) {
      RemakeVideo(flags);
      video_->setAttribute(Qt::WA_ShowWithoutActivating, place == Place::kOwnWindow);
    }
    // Leaving full screen first, so that the size asked for is not replaced by the one before.
    if (place != Place::kFullScreen && video_->windowState() != Qt::WindowNoState)
      video_->setWindowState(Qt::WindowNoState);
    QRect target(geometry_.x, geometry_.y, std::max(0, geometry_.w), std::max(0, geometry_.h));
    QScreen* screen = VideoScreen();
    if (place == Place::kFullScreen && screen != nullptr) target = screen->geometry();
    if (place == Place::kOwnWindow && screen != nullptr)
      target.translate(screen->geometry().topLeft());
    // The picture follows the widget's size: it is given the whole size before it shows, so that
    // it never starts drawing at an old size in a corner.
    if (video_->geometry() != target) video_->setGeometry(target);
    const bool showing = video_->isVisible();
    if (place == Place::kFullScreen) {
      if (!showing || !(video_->windowState() & Qt::WindowFullScreen)) video_->showFullScreen();
    } else {
      if (place == Place::kOwnWindow) video_->setWindowTitle(title_);
      video_->show();
    }
    if (place == Place::kFullScreen) {
      video_->raise();
      video_->activateWindow();  // the keys, F among them, come to the program there
      return;
    }
    if (place == Place::kInOwner && topMost_) video_->raise();
    if (place == Place::kOwnWindow && !showing && owner_) owner_->raise();
    // Out of full screen the keys go back to the main window.
    if (wasActive && place == Place::kInOwner && owner_) owner_->activateWindow();
  }

  // Runs the event loop (timers and queued work of the program held back) until done() holds;
  // an engine's event ends the wait at once rather than at the next poll.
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
    QEventLoop* outer = wait_;
    std::function<bool()> outerDone = std::move(waitDone_);
    wait_ = &loop;
    waitDone_ = done;
    poll.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    wait_ = outer;
    waitDone_ = std::move(outerDone);
    platform_->Ungate();
  }

  void Wake() {
    if (wait_ != nullptr && waitDone_ && waitDone_()) wait_->quit();
  }

  QtPlatform* platform_;
  std::unique_ptr<VideoEngine> videoEngine_;
  std::unique_ptr<MediaEngine> audioEngine_;
  MediaEngine* engine_ = nullptr;  // the one the open media plays in
  QPointer<PlayerVideo> video_;
  QPointer<QWidget> owner_;  // the main window
  QString title_;            // the open media's file name, for the picture's own window
  std::uint32_t end_ = 0;
  std::int64_t startOffset_ = 0;
  std::optional<std::uint32_t> pendingSeek_;
  Rect geometry_;
  bool loading_ = false;
  bool failed_ = false;
  bool atEnd_ = false;
  bool closed_ = false;
  bool fullScreen_ = false;
  bool topMost_ = false;
  bool playedOnce_ = false;
  bool placeQueued_ = false;  // the video is placed from the event loop soon
  bool dismissed_ = false;    // the user closed the picture's window
  bool paused_ = false;
  bool joinedLength_ = false;  // a joined media whose start the owner has not yet been told of
  double volume_ = 1.0;
  // Media given to the audio engine to join: its absolute path and the owner's name for it.
  static constexpr std::size_t kOfferedKept = 4;
  std::vector<std::pair<QString, std::string>> offered_;
  std::function<void(const std::string&)> startedNext_;
  std::uint64_t media_ = 0;  // counts the opens
  std::function<void()> notice_;
  QEventLoop* wait_ = nullptr;
  std::function<bool()> waitDone_;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);  // notices on their way check it
};

}  // namespace

std::unique_ptr<MediaPlayer> QtPlatform::CreatePlayer(Window& parent) {
  return Ui([&]() -> std::unique_ptr<MediaPlayer> {
    return std::make_unique<QtPlayer>(this, WidgetOf(&parent));
  });
}

}  // namespace vantro::platform::qt
