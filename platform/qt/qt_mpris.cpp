// The media-player interface on the session bus: the MPRIS root and player interfaces at
// /org/mpris/MediaPlayer2 under the name org.mpris.MediaPlayer2.vantro. Properties are read
// fresh from the program on every request; changes are announced with PropertiesChanged
// whenever the user-interface thread has finished a batch of events (nothing polls). Method
// calls are answered at once and their commands run later, through the platform's queue. The
// same object offers the program's own commands (io.github.vantro.Vantro: Rate, Skip, PlayStop,
// Back), which the command line of a second process sends.
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <QtGlobal>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "platform/qt/qt_internal.h"
#include "platform/qt/qt_platform.h"

namespace vantro::platform::qt {

namespace {

const QString kService = QStringLiteral("org.mpris.MediaPlayer2.vantro");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kRemoteInterface = QStringLiteral("io.github.vantro.Vantro");
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

bool ValidPathElement(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

QString TrackPath(const MediaState& s) {
  return QStringLiteral("/org/vantro/tune/") + Q(s.trackId);
}

QVariantMap MetadataOf(const MediaState& s) {
  QVariantMap m;
  if (!s.hasTune || !ValidPathElement(s.trackId)) {
    m.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(kNoTrack)));
    return m;
  }
  m.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(TrackPath(s))));
  if (s.lengthMs > 0) {
    m.insert(QStringLiteral("mpris:length"), static_cast<qlonglong>(s.lengthMs) * 1000);
  }
  if (!s.title.empty()) m.insert(QStringLiteral("xesam:title"), Q(s.title));
  if (!s.artist.empty()) m.insert(QStringLiteral("xesam:artist"), QStringList{Q(s.artist)});
  if (!s.album.empty()) m.insert(QStringLiteral("xesam:album"), Q(s.album));
  if (!s.path.empty()) {
    m.insert(QStringLiteral("xesam:url"),
             QUrl::fromLocalFile(Q(s.path)).toString(QUrl::FullyEncoded));
  }
  if (s.rating >= 0) m.insert(QStringLiteral("xesam:userRating"), std::min(10, s.rating) / 10.0);
  return m;
}

QString StatusOf(const MediaState& s) {
  if (!s.playing) return QStringLiteral("Stopped");
  return s.paused ? QStringLiteral("Paused") : QStringLiteral("Playing");
}

}  // namespace

class Mpris;

class MprisRoot final : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
  Q_PROPERTY(bool CanQuit READ canQuit)
  Q_PROPERTY(bool CanRaise READ canRaise)
  Q_PROPERTY(bool HasTrackList READ hasTrackList)
  Q_PROPERTY(QString Identity READ identity)
  Q_PROPERTY(QString DesktopEntry READ desktopEntry)
  Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
  Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)

 public:
  MprisRoot(QObject* host, Mpris* owner) : QDBusAbstractAdaptor(host), owner_(owner) {}
  bool canQuit() const { return true; }
  bool canRaise() const { return true; }
  bool hasTrackList() const { return false; }
  QString identity() const { return QStringLiteral("Vantro"); }
  QString desktopEntry() const { return QStringLiteral("vantro"); }
  // The program plays what its own catalogue, playlist or folder names, never a URI it is given.
  QStringList supportedUriSchemes() const { return {}; }
  QStringList supportedMimeTypes() const { return {}; }

 public Q_SLOTS:
  void Raise();
  void Quit();

 private:
  Mpris* owner_;
};

class MprisPlayer final : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
  Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
  Q_PROPERTY(double Rate READ rate WRITE setRate)
  Q_PROPERTY(QVariantMap Metadata READ metadata)
  Q_PROPERTY(double Volume READ volume WRITE setVolume)
  Q_PROPERTY(qlonglong Position READ position)
  Q_PROPERTY(double MinimumRate READ rate)
  Q_PROPERTY(double MaximumRate READ rate)
  Q_PROPERTY(bool CanGoNext READ canGoNext)
  Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
  Q_PROPERTY(bool CanPlay READ canPlay)
  Q_PROPERTY(bool CanPause READ canPause)
  Q_PROPERTY(bool CanSeek READ canSeek)
  Q_PROPERTY(bool CanControl READ canControl)

 public:
  MprisPlayer(QObject* host, Mpris* owner) : QDBusAbstractAdaptor(host), owner_(owner) {}
  QString playbackStatus() const;
  double rate() const { return 1.0; }
  void setRate(double) {}  // one speed only
  QVariantMap metadata() const;
  double volume() const;
  void setVolume(double volume);
  qlonglong position() const;
  bool canGoNext() const;
  bool canGoPrevious() const;
  bool canPlay() const;
  bool canPause() const;
  bool canSeek() const;
  bool canControl() const { return true; }

 public Q_SLOTS:
  void Next();
  void Previous();
  void Pause();
  void PlayPause();
  void Stop();
  void Play();
  void Seek(qlonglong offsetUs);
  void SetPosition(const QDBusObjectPath& track, qlonglong positionUs);
  // The program plays what its own source names: no URIs to open.
  void OpenUri(const QString&) {}

 Q_SIGNALS:
  void Seeked(qlonglong position);

 private:
  Mpris* owner_;
};

// The program's own commands, beside the media-player interfaces on the same object.
class VantroRemote final : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "io.github.vantro.Vantro")

 public:
  VantroRemote(QObject* host, Mpris* owner) : QDBusAbstractAdaptor(host), owner_(owner) {}

 public Q_SLOTS:
  // False, and nothing rated, when no tune with ratings plays or the rating is above 10.
  bool Rate(uint rating);
  void Skip();
  void PlayStop();
  void Back();

 private:
  Mpris* owner_;
};

class Mpris final : public MediaControls {
 public:
  explicit Mpris(QtPlatform* platform) : platform_(platform) {}
  ~Mpris() override { Stop(); }

  bool Start(Handlers handlers) override {
    if (started_) return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    handlers_ = std::move(handlers);
    host_ = new QObject;
    new MprisRoot(host_, this);
    player_ = new MprisPlayer(host_, this);
    new VantroRemote(host_, this);
    if (!bus.registerObject(kPath, host_, QDBusConnection::ExportAdaptors)) {
      Discard();
      return false;
    }
    // The name is taken by a program of another folder (one with its own settings): offer this
    // one under an instance name, as the interface allows.
    service_ = kService;
    if (!bus.registerService(service_)) {
      service_ = kService + QStringLiteral(".instance") + QString::number(::getpid());
      if (!bus.registerService(service_)) {
        bus.unregisterObject(kPath);
        Discard();
        return false;
      }
    }
    started_ = true;
    last_ = Current();
    if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance()) {
      afterEvents_ = QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, host_, [this] {
        // Mid tune start the state is half made; the start's end brings another batch.
        if (!platform_->Gated()) Refresh();
      });
    }
    return true;
  }

  void Refresh() override {
    if (!started_ || refreshing_) return;
    refreshing_ = true;
    const MediaState now = Current();
    if (!(now == last_)) {
      QVariantMap changed;
      if (StatusOf(now) != StatusOf(last_))
        changed.insert(QStringLiteral("PlaybackStatus"), StatusOf(now));
      if (now.canSeek != last_.canSeek) changed.insert(QStringLiteral("CanSeek"), now.canSeek);
      if (now.volume != last_.volume) changed.insert(QStringLiteral("Volume"), now.volume);
      if (MetadataOf(now) != MetadataOf(last_))
        changed.insert(QStringLiteral("Metadata"), MetadataOf(now));
      if (now.canGoNext != last_.canGoNext)
        changed.insert(QStringLiteral("CanGoNext"), now.canGoNext);
      if (now.canGoPrevious != last_.canGoPrevious) {
        changed.insert(QStringLiteral("CanGoPrevious"), now.canGoPrevious);
      }
      if (now.canPlay != last_.canPlay) changed.insert(QStringLiteral("CanPlay"), now.canPlay);
      if (now.canPause != last_.canPause) changed.insert(QStringLiteral("CanPause"), now.canPause);
      last_ = now;
      if (!changed.isEmpty()) {
        QDBusMessage signal =
            QDBusMessage::createSignal(kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                       QStringLiteral("PropertiesChanged"));
        signal << kPlayerInterface << changed << QStringList();
        QDBusConnection::sessionBus().send(signal);
      }
    }
    refreshing_ = false;
  }

  bool RaiseRunningInstance() override {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kRootInterface, QStringLiteral("Raise"));
    return bus.call(call, QDBus::Block, 3000).type() == QDBusMessage::ReplyMessage;
  }

  void Stop() override {
    if (!started_) return;
    started_ = false;
    QObject::disconnect(afterEvents_);
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(service_);
    bus.unregisterObject(kPath);
    Discard();
    pending_.clear();
    pendingRating_.reset();
    handlers_ = {};
  }

  // For the adaptors (user-interface thread).
  MediaState Current() const { return handlers_.state ? handlers_.state() : MediaState{}; }
  qlonglong PositionUs() const {
    return handlers_.positionMs ? static_cast<qlonglong>(handlers_.positionMs()) * 1000 : 0;
  }
  // A seek to positionMs, run later as commands are; the clients learn of it by Seeked.
  void AskSeek(std::uint64_t positionMs) {
    if (!started_ || !handlers_.seek) return;
    std::weak_ptr<bool> alive = alive_;
    platform_->dispatcher().Post([this, alive, positionMs] {
      if (alive.expired() || !started_ || !handlers_.seek) return;
      auto seek = handlers_.seek;
      if (seek(positionMs) && player_ != nullptr) Q_EMIT player_->Seeked(PositionUs());
    });
  }
  void AskVolume(double volume) {
    if (!started_ || !handlers_.setVolume || !(volume == volume)) return;  // NaN: nothing
    volume = std::clamp(volume, 0.0, 1.0);
    std::weak_ptr<bool> alive = alive_;
    platform_->dispatcher().Post([this, alive, volume] {
      if (alive.expired() || !started_ || !handlers_.setVolume) return;
      auto set = handlers_.setVolume;
      set(volume);
    });
  }

  void Ask(MediaCommand command) {
    if (!started_) return;
    if (std::find(pending_.begin(), pending_.end(), command) != pending_.end()) return;
    pending_.push_back(command);
    QueueDelivery();
  }
  bool AskRate(std::uint32_t rating) {
    if (!started_ || !handlers_.rate || rating > kHighestRating) return false;
    // Only a tune that plays and has ratings (one from a catalogue) can be rated.
    const MediaState now = Current();
    if (!now.hasTune || now.rating < 0) return false;
    pendingRating_ = rating;  // the last one asked wins
    QueueDelivery();
    return true;
  }

 private:
  void QueueDelivery() {
    if (delivering_) return;  // a delivery is already queued
    delivering_ = true;
    std::weak_ptr<bool> alive = alive_;
    platform_->dispatcher().Post([this, alive] {
      if (alive.expired()) return;
      Deliver();
    });
  }

  void Deliver() {
    delivering_ = false;
    // New requests that arrive while these run queue a delivery of their own.
    std::vector<MediaCommand> now = std::move(pending_);
    pending_.clear();
    const std::optional<std::uint32_t> rating = pendingRating_;
    pendingRating_.reset();
    if (rating && started_ && handlers_.rate) {
      auto rate = handlers_.rate;
      rate(*rating);
    }
    for (MediaCommand c : now) {
      if (!started_ || !handlers_.command) return;
      auto run = handlers_.command;  // a command may stop the controls
      run(c);
    }
  }

  void Discard() {
    delete host_;
    host_ = nullptr;
    player_ = nullptr;
  }

  QtPlatform* platform_;
  Handlers handlers_;
  QObject* host_ = nullptr;
  MprisPlayer* player_ = nullptr;
  QString service_;
  MediaState last_;
  bool started_ = false;
  bool refreshing_ = false;
  std::vector<MediaCommand> pending_;
  std::optional<std::uint32_t> pendingRating_;
  bool delivering_ = false;
  QMetaObject::Connection afterEvents_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

void MprisRoot::Raise() { owner_->Ask(MediaCommand::Raise); }
void MprisRoot::Quit() { owner_->Ask(MediaCommand::Quit); }

QString MprisPlayer::playbackStatus() const { return StatusOf(owner_->Current()); }
QVariantMap MprisPlayer::metadata() const { return MetadataOf(owner_->Current()); }
qlonglong MprisPlayer::position() const { return owner_->PositionUs(); }
bool MprisPlayer::canGoNext() const { return owner_->Current().canGoNext; }
bool MprisPlayer::canGoPrevious() const { return owner_->Current().canGoPrevious; }
bool MprisPlayer::canPlay() const { return owner_->Current().canPlay; }
bool MprisPlayer::canPause() const { return owner_->Current().canPause; }
bool MprisPlayer::canSeek() const { return owner_->Current().canSeek; }
double MprisPlayer::volume() const { return owner_->Current().volume; }
void MprisPlayer::setVolume(double volume) { owner_->AskVolume(volume); }

void MprisPlayer::Seek(qlonglong offsetUs) {
  const MediaState s = owner_->Current();
  if (!s.canSeek) return;
  const qlonglong now = owner_->PositionUs();
  const qlonglong length = static_cast<qlonglong>(s.lengthMs) * 1000;
  // Wide enough that no offset overflows.
  const long double target = static_cast<long double>(now) + static_cast<long double>(offsetUs);
  if (target >= static_cast<long double>(length)) {
    owner_->Ask(MediaCommand::Next);  // past the end: as Next does
    return;
  }
  const qlonglong to = target <= 0 ? 0 : static_cast<qlonglong>(target);
  owner_->AskSeek(static_cast<std::uint64_t>(to / 1000));
}

void MprisPlayer::SetPosition(const QDBusObjectPath& track, qlonglong positionUs) {
  const MediaState s = owner_->Current();
  // A position for another tune than the one now playing, or outside it, is ignored.
  if (!s.canSeek || !s.hasTune || track.path() != TrackPath(s)) return;
  if (positionUs < 0 || positionUs > static_cast<qlonglong>(s.lengthMs) * 1000) return;
  owner_->AskSeek(static_cast<std::uint64_t>(positionUs / 1000));
}
void MprisPlayer::Next() { owner_->Ask(MediaCommand::Next); }
void MprisPlayer::Previous() { owner_->Ask(MediaCommand::Previous); }
void MprisPlayer::Pause() { owner_->Ask(MediaCommand::Pause); }
void MprisPlayer::PlayPause() { owner_->Ask(MediaCommand::PlayPause); }
void MprisPlayer::Stop() { owner_->Ask(MediaCommand::Stop); }
void MprisPlayer::Play() { owner_->Ask(MediaCommand::Play); }
bool VantroRemote::Rate(uint rating) { return owner_->AskRate(rating); }
void VantroRemote::Skip() { owner_->Ask(MediaCommand::Next); }
void VantroRemote::PlayStop() { owner_->Ask(MediaCommand::PlayStop); }
void VantroRemote::Back() { owner_->Ask(MediaCommand::Previous); }

}  // namespace vantro::platform::qt

namespace vantro::platform {

std::unique_ptr<MediaControls> CreateMprisControls(Platform& platform) {
  auto* qt = dynamic_cast<qt::QtPlatform*>(&platform);
  if (qt == nullptr) return nullptr;
  return std::make_unique<qt::Mpris>(qt);
}

RemoteAnswer SendRemoteCommand(RemoteCommand command, std::uint32_t rating) {
  // The bus connection wants an application object; the command line has none yet. It is left
  // to the process's end: the bus's own thread may still use it after the answer.
  // The caller's one line on stderr is all it says: the bus library's own chatter while this
  // short-lived process connects and ends is not for the user.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  if (QCoreApplication::instance() == nullptr) {
    static int argc = 1;
    static char name[] = "vantro";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
  }
  // A connection of its own, closed before the answer is returned, so that nothing of the bus
  // is left running while the process ends.
  const QString name = QStringLiteral("vantro-remote");
  RemoteAnswer answer = RemoteAnswer::kNoProgram;
  {
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    if (bus.isConnected()) {
      static constexpr const char* kMethods[] = {"Rate", "Skip", "PlayStop", "Back"};
      QDBusMessage call =
          QDBusMessage::createMethodCall(qt::kService, qt::kPath, qt::kRemoteInterface,
                                         QString::fromLatin1(kMethods[static_cast<int>(command)]));
      if (command == RemoteCommand::Rate) call << static_cast<uint>(rating);
      const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
      if (reply.type() == QDBusMessage::ReplyMessage) {
        const bool refused = command == RemoteCommand::Rate &&
                             (reply.arguments().isEmpty() || !reply.arguments().first().toBool());
        answer = refused ? RemoteAnswer::kNotRated : RemoteAnswer::kDone;
      }
    }
  }
  QDBusConnection::disconnectFromBus(name);
  return answer;
}

}  // namespace vantro::platform

#include "qt_mpris.moc"
