// The media-player interface on a private session bus, read and driven by a client connection of
// its own, as playerctl or a panel applet would.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QEventLoop>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/qt_platform.h"
#include "platform/qt/qt_testing.h"

namespace vantro::platform {
namespace {

namespace qtt = qt_testing;

// MPRIS fixes the object path, the two interface names and the prefix of the bus name; the last
// part of the bus name is the player's own.
const QString kService = QStringLiteral("org.mpris.MediaPlayer2.vantro");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");

// A dbus-daemon of this test alone; its address is the session bus of the process.
struct PrivateBus {
  // Stays at -1 until a fork, so the destructor signals nothing if Start was not called.
  pid_t pid = -1;
  // Starts the daemon and waits for its address, which it prints to the pipe as one line. The wait
  // also makes sure that the bus exists before anything tries to connect. Returns false if no
  // address came.
  bool Start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid = fork();
    if (pid == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      // --nofork keeps the daemon in this very child process, so pid is the process to stop later.
      execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile",
             ("--print-address=" + fd).c_str(), nullptr);
      // Reached only if exec failed. The exit closes the child's end of the pipe, and the parent
      // then reads an empty address.
      _exit(127);
    }
    // The parent must drop its own writing end, or the read below would not see the end of the
    // pipe when the daemon fails to start.
    close(fds[1]);
    std::string address;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') address += c;
    close(fds[0]);
    if (address.empty()) return false;
    // Has to be set before a session bus connection is opened, which is why main starts the bus
    // ahead of the platform.
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    return true;
  }
  ~PrivateBus() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

// Runs the event loop as the program's own loop runs it (waiting for events, so the loop's
// "about to wait" moments come), until done() holds or timeoutMs passes.
bool RunLoopUntil(const std::function<bool()>& done, int timeoutMs) {
  // done() is asked every 10 ms and once more at the end, so the result is right even if the time
  // limit ended the loop. A done() that stays false makes this a plain wait of timeoutMs.
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  poll.start(10);
  // The loop is the context of this timer, so a limit that has not yet passed is dropped when the
  // loop goes out of scope.
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  loop.exec();
  return done();
}

PrivateBus* g_bus = nullptr;
// Owned by main, which sets it before the tests run; the fixture borrows it to create the
// controls.
Platform* g_platform = nullptr;
bool g_noBus = false;

// Puts the controls and a client on one bus in one process. The handlers read and write the fields
// of the fixture, which so play the part of the program: a test changes state_ and looks at what
// the client sees, or lets the client call and looks at what was recorded. Since both sides share
// the process, answers and signals need the event loop to run, through a blocking Call or one of
// the waiting helpers.
class MprisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here leaves out the test body but not TearDown, which is why that checks controls_
    // for null.
    if (g_noBus) GTEST_SKIP() << "run without a bus (see NoBus)";
    controls_ = CreateMprisControls(*g_platform);
    ASSERT_NE(controls_, nullptr);
    // Qt keeps connections by name. A name for each test gives a fresh connection, apart from the
    // one the controls use.
    client_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
        QString::fromLocal8Bit(std::getenv("DBUS_SESSION_BUS_ADDRESS")), ClientName()));
    ASSERT_TRUE(client_->isConnected());
  }
  void TearDown() override {
    // The handlers hold a pointer to this fixture, so the controls are stopped before its fields
    // go away.
    if (controls_) controls_->Stop();
    controls_.reset();
    client_.reset();
    // Destroying the QDBusConnection object only drops a reference; the connection is closed by
    // its name.
    QDBusConnection::disconnectFromBus(ClientName());
  }
  static QString ClientName() {
    return QStringLiteral("client-") +
           QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }

  bool Start() {
    MediaControls::Handlers h;
    h.state = [this] { return state_; };
    h.positionMs = [this] { return position_; };
    h.command = [this](MediaCommand c) {
      // inCall_ is set while a test hands its calls to the bus. A command that arrives then would
      // be running inside the sending code and not later from the event loop.
      EXPECT_EQ(inCall_, 0) << "a command ran inside a client's call";
      commands_.push_back(c);
    };
    h.seek = [this](std::uint64_t ms) {
      EXPECT_EQ(inCall_, 0) << "a seek ran inside a client's call";
      seeks_.push_back(ms);
      // Moves the position as a real player would, so that Position and the Seeked signal have the
      // new place to tell.
      position_ = static_cast<std::uint32_t>(ms);
      return true;
    };
    h.setVolume = [this](double v) {
      volumes_.push_back(v);
      // The accepted volume goes back into state_, from where later reads and the change signal
      // take it.
      state_.volume = v;
    };
    return controls_->Start(std::move(h));
  }

  QDBusMessage Call(const QString& interface, const QString& method,
                    const QVariantList& args = {}) {
    QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, interface, method);
    m.setArguments(args);
    // Waits with an event loop running, because the controls that have to answer live in this same
    // process. Gives up after 5000 ms with an error message as the reply.
    return client_->call(m, QDBus::BlockWithGui, 5000);
  }
  QVariant Get(const QString& interface, const QString& name) {
    QDBusMessage r = Call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                          {interface, name});
    // An error reply marks the test as failed but does not stop it; the caller then gets an
    // invalid QVariant.
    EXPECT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
    if (r.arguments().isEmpty()) return {};
    // Properties.Get wraps its answer in a D-Bus variant, which is taken off here.
    return r.arguments().front().value<QDBusVariant>().variant();
  }
  static QVariantMap AsMap(const QVariant& v) {
    // A map nested in a variant arrives as a QDBusArgument that has not been unpacked yet, while
    // other routes may give a ready map; both are accepted.
    if (v.canConvert<QDBusArgument>()) return qdbus_cast<QVariantMap>(v.value<QDBusArgument>());
    return v.toMap();
  }
  QVariantMap Metadata() { return AsMap(Get(kPlayer, QStringLiteral("Metadata"))); }

  // Times are in milliseconds and the rating counts up to 10. canSeek is left at its default, so
  // tests that seek have to set it.
  MediaState Tune() const {
    MediaState m;
    m.playing = true;
    m.hasTune = true;
    m.trackId = "t00ab";
    m.title = "Morning Light";
    m.artist = "Ada Harbour";
    m.album = "First Tides";
    m.path = "/m/Ada Harbour/01 Morning Light.mp3";
    m.lengthMs = 183000;
    m.rating = 7;
    m.canGoNext = m.canGoPrevious = m.canPause = true;
    return m;
  }

  std::unique_ptr<MediaControls> controls_;
  std::unique_ptr<QDBusConnection> client_;
  MediaState state_;
  std::uint32_t position_ = 0;
  std::vector<MediaCommand> commands_;
  std::vector<std::uint64_t> seeks_;
  std::vector<double> volumes_;
  int inCall_ = 0;
};

TEST_F(MprisTest, NothingPlayingStillAnswersEveryProperty) {
  ASSERT_TRUE(Start());
  EXPECT_EQ(Get(kRoot, QStringLiteral("Identity")).toString(), QStringLiteral("Vantro"));
  EXPECT_EQ(Get(kRoot, QStringLiteral("DesktopEntry")).toString(), QStringLiteral("vantro"));
  EXPECT_TRUE(Get(kRoot, QStringLiteral("CanQuit")).toBool());
  EXPECT_TRUE(Get(kRoot, QStringLiteral("CanRaise")).toBool());
  EXPECT_EQ(Get(kPlayer, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));
  EXPECT_FALSE(Get(kPlayer, QStringLiteral("CanGoNext")).toBool());
  // Play is offered with nothing loaded, unlike Next and Seek.
  EXPECT_TRUE(Get(kPlayer, QStringLiteral("CanPlay")).toBool());
  EXPECT_FALSE(Get(kPlayer, QStringLiteral("CanSeek")).toBool());
  EXPECT_EQ(Get(kPlayer, QStringLiteral("Position")).toLongLong(), 0);
  QVariantMap m = Metadata();
  // Without a tune the map is not empty: the track id stays, with the path MPRIS reserves for no
  // track.
  ASSERT_EQ(m.size(), 1);
  EXPECT_EQ(m.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
            QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
}

TEST_F(MprisTest, MetadataOfTheTuneInTheTypesClientsExpect) {
  state_ = Tune();
  position_ = 61500;
  ASSERT_TRUE(Start());
  EXPECT_EQ(Get(kPlayer, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
  // The program counts in milliseconds and the bus in microseconds: 61500 becomes 61500000.
  EXPECT_EQ(Get(kPlayer, QStringLiteral("Position")).toLongLong(), 61500000);
  QVariantMap m = Metadata();
  EXPECT_EQ(m.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
            QStringLiteral("/org/vantro/tune/t00ab"));
  // The type is checked apart from the value, since toLongLong would also convert other number
  // types and hide a wrong one.
  EXPECT_EQ(m.value(QStringLiteral("mpris:length")).metaType().id(), QMetaType::LongLong);
  EXPECT_EQ(m.value(QStringLiteral("mpris:length")).toLongLong(), 183000000);
  EXPECT_EQ(m.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("Morning Light"));
  // MPRIS wants a list of artists, even for a single name.
  EXPECT_EQ(m.value(QStringLiteral("xesam:artist")).toStringList(),
            QStringList{QStringLiteral("Ada Harbour")});
  EXPECT_EQ(m.value(QStringLiteral("xesam:album")).toString(), QStringLiteral("First Tides"));
  EXPECT_EQ(m.value(QStringLiteral("xesam:url")).toString(),
            QStringLiteral("file:///m/Ada%20Harbour/01%20Morning%20Light.mp3"));
  // The rating of 7 out of 10 is told on a scale from 0 to 1.
  EXPECT_DOUBLE_EQ(m.value(QStringLiteral("xesam:userRating")).toDouble(), 0.7);
  // Unknown texts and a tune without a rating leave their keys out.
  state_.album.clear();
  state_.rating = -1;
  // No Refresh is needed before this, as a read goes back to the state handler.
  m = Metadata();
  EXPECT_FALSE(m.contains(QStringLiteral("xesam:album")));
  EXPECT_FALSE(m.contains(QStringLiteral("xesam:userRating")));
}

// Collects PropertiesChanged of the player interface.
class ChangeSink : public QObject {
  Q_OBJECT
 public:
  std::vector<QVariantMap> changes;
 public Q_SLOTS:
  // The signal belongs to the object and not to one interface, so the interface it speaks of is
  // its first argument and has to be filtered here. QDBusConnection finds the slot by its text
  // signature, which is why the class needs Q_OBJECT and the moc include at the end.
  void Changed(const QString& interface, const QVariantMap& changed, const QStringList&) {
    if (interface == kPlayer) changes.push_back(changed);
  }
};

TEST_F(MprisTest, ATuneChangeIsAnnouncedOnceWithoutAnyoneAsking) {
  ASSERT_TRUE(Start());
  ChangeSink sink;
  ASSERT_TRUE(client_->connect(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                               QStringLiteral("PropertiesChanged"), &sink,
                               SLOT(Changed(QString, QVariantMap, QStringList))));
  // Just waits 100 ms: starting the controls must not announce anything by itself.
  RunLoopUntil([] { return false; }, 100);
  EXPECT_TRUE(sink.changes.empty());
  state_ = Tune();  // the program started a tune; the next batch of events notices it
  RunLoopUntil([&] { return !sink.changes.empty(); }, 3000);
  // Status, abilities and metadata change together and must arrive in one signal.
  ASSERT_EQ(sink.changes.size(), 1u);
  EXPECT_EQ(sink.changes[0].value(QStringLiteral("PlaybackStatus")).toString(),
            QStringLiteral("Playing"));
  EXPECT_TRUE(sink.changes[0].value(QStringLiteral("CanGoNext")).toBool());
  QVariantMap meta = AsMap(sink.changes[0].value(QStringLiteral("Metadata")));
  EXPECT_EQ(meta.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("Morning Light"));
  // Nothing changed: nothing is said, however often the state is compared.
  controls_->Refresh();
  qtt::ProcessEvents(200);
  EXPECT_EQ(sink.changes.size(), 1u);
  // The next tune: only what differs.
  state_.trackId = "t00cd";
  state_.title = "Copper Roads";
  controls_->Refresh();
  qtt::ProcessUntil([&] { return sink.changes.size() >= 2; }, 3000);
  ASSERT_EQ(sink.changes.size(), 2u);
  // The new id and title alter the metadata, but the tune is still playing, so the status is left
  // out.
  EXPECT_TRUE(sink.changes[1].contains(QStringLiteral("Metadata")));
  EXPECT_FALSE(sink.changes[1].contains(QStringLiteral("PlaybackStatus")));
}

TEST_F(MprisTest, MethodsRunTheirCommandsLaterAndABurstCollapses) {
  state_ = Tune();
  ASSERT_TRUE(Start());
  std::vector<QDBusPendingCall> calls;
  // asyncCall returns without waiting for the answer, so a handler that ran during these loops
  // would find inCall_ set and fail the test.
  inCall_ = 1;  // the calls are sent, not yet answered: no command may run now
  for (int i = 0; i < 100; ++i) {
    calls.push_back(client_->asyncCall(
        QDBusMessage::createMethodCall(kService, kPath, kPlayer, QStringLiteral("Next"))));
  }
  for (const char* m : {"Previous", "Play", "Pause", "Stop", "PlayPause"}) {
    calls.push_back(client_->asyncCall(
        QDBusMessage::createMethodCall(kService, kPath, kPlayer, QString::fromLatin1(m))));
  }
  calls.push_back(client_->asyncCall(
      QDBusMessage::createMethodCall(kService, kPath, kRoot, QStringLiteral("Raise"))));
  // Cleared before events are processed, because from there on the commands are allowed to run.
  inCall_ = 0;
  qtt::ProcessUntil(
      [&] {
        for (auto& c : calls)
          if (!c.isFinished()) return false;
        return true;
      },
      5000);
  for (auto& c : calls) {
    ASSERT_TRUE(c.isFinished());
    EXPECT_FALSE(c.isError()) << c.error().message().toStdString();
  }
  // An answer does not mean that the command has run, so the loop gets a little longer.
  qtt::ProcessEvents(100);
  int nexts = 0;
  for (MediaCommand c : commands_) nexts += c == MediaCommand::Next ? 1 : 0;
  // How many calls fall together depends on timing, so only the bounds are fixed: at least one
  // Next and fewer than the hundred sent.
  EXPECT_GE(nexts, 1);
  EXPECT_LT(nexts, 100) << "a burst of Next must not run a hundred commands";
  for (MediaCommand c : {MediaCommand::Previous, MediaCommand::Play, MediaCommand::Pause,
                         MediaCommand::Stop, MediaCommand::PlayPause, MediaCommand::Raise}) {
    EXPECT_NE(std::find(commands_.begin(), commands_.end(), c), commands_.end());
  }
  // A seek in a tune that cannot seek, and opening URIs, are answered and do nothing.
  EXPECT_EQ(Call(kPlayer, QStringLiteral("Seek"), {qlonglong(5000000)}).type(),
            QDBusMessage::ReplyMessage);
  EXPECT_EQ(Call(kPlayer, QStringLiteral("OpenUri"), {QStringLiteral("file:///x.mp3")}).type(),
            QDBusMessage::ReplyMessage);
}

// Collects Seeked of the player interface.
class SeekSink : public QObject {
  Q_OBJECT
 public:
  std::vector<qlonglong> positions;
 public Q_SLOTS:
  void Seeked(qlonglong us) { positions.push_back(us); }
};

TEST_F(MprisTest, PauseShowsAsPausedAndSeeksMoveTheTuneAndAreAnnounced) {
  state_ = Tune();
  state_.canSeek = true;
  position_ = 10000;
  ASSERT_TRUE(Start());
  EXPECT_TRUE(Get(kPlayer, QStringLiteral("CanSeek")).toBool());
  ChangeSink changes;
  ASSERT_TRUE(client_->connect(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                               QStringLiteral("PropertiesChanged"), &changes,
                               SLOT(Changed(QString, QVariantMap, QStringList))));
  state_.paused = true;
  // No Refresh is called: the running loop itself has to notice the pause.
  RunLoopUntil([&] { return !changes.changes.empty(); }, 3000);
  ASSERT_FALSE(changes.changes.empty());
  EXPECT_EQ(changes.changes.back().value(QStringLiteral("PlaybackStatus")).toString(),
            QStringLiteral("Paused"));
  EXPECT_EQ(Get(kPlayer, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Paused"));

  SeekSink seeked;
  ASSERT_TRUE(client_->connect(kService, kPath, kPlayer, QStringLiteral("Seeked"), &seeked,
                               SLOT(Seeked(qlonglong))));
  const QDBusObjectPath track(QStringLiteral("/org/vantro/tune/t00ab"));
  const QDBusObjectPath other(QStringLiteral("/org/vantro/tune/t0999"));
  struct Step {
    const char* what;
    QString method;
    QVariantList args;
    // The list grows from step to step, so a step that repeats the list before it is one that must
    // not seek.
    std::vector<std::uint64_t> seeks;  // all seeks so far
  };
  // Arguments are in microseconds, recorded seeks in milliseconds. From 10000, five seconds
  // forward give 15000; sixty seconds back from there would be -45000 and is held at 0.
  // SetPosition to 120000 is taken, but it is ignored for another track id, for 184000 in a tune
  // of 183000, and for a negative place.
  const Step steps[] = {
      {"forward", QStringLiteral("Seek"), {qlonglong(5000000)}, {15000}},
      {"back before the start", QStringLiteral("Seek"), {qlonglong(-60000000)}, {15000, 0}},
      {"to a place",
       QStringLiteral("SetPosition"),
       {QVariant::fromValue(track), qlonglong(120000000)},
       {15000, 0, 120000}},
      {"another tune's place",
       QStringLiteral("SetPosition"),
       {QVariant::fromValue(other), qlonglong(1000000)},
       {15000, 0, 120000}},
      {"past the end",
       QStringLiteral("SetPosition"),
       {QVariant::fromValue(track), qlonglong(184000000)},
       {15000, 0, 120000}},
      {"before the start",
       QStringLiteral("SetPosition"),
       {QVariant::fromValue(track), qlonglong(-1)},
       {15000, 0, 120000}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    inCall_ = 1;
    // The message is built in a lambda called on the spot, because its arguments have to be set
    // before it is sent.
    QDBusPendingCall call = client_->asyncCall([&] {
      QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kPlayer, step.method);
      m.setArguments(step.args);
      return m;
    }());
    inCall_ = 0;
    qtt::ProcessUntil([&] { return call.isFinished(); }, 3000);
    qtt::ProcessEvents(100);
    EXPECT_FALSE(call.isError()) << call.error().message().toStdString();
    EXPECT_EQ(seeks_, step.seeks);
  }
  // Each seek told where the tune now stands.
  RunLoopUntil([&] { return seeked.positions.size() >= 3; }, 3000);
  // Exactly three signals for six calls: the three refused ones must not announce a place.
  EXPECT_EQ(seeked.positions, (std::vector<qlonglong>{15000000, 0, 120000000}));
  EXPECT_EQ(Get(kPlayer, QStringLiteral("Position")).toLongLong(), 120000000);

  // A seek past the end goes on to the next tune, as Next does.
  EXPECT_EQ(Call(kPlayer, QStringLiteral("Seek"), {qlonglong(100000000)}).type(),
            QDBusMessage::ReplyMessage);
  // The tune stands at 120 s of 183 s, so 100 s more would end at 220 s. That runs Next and adds
  // no seek, which the count of three at the end confirms.
  qtt::ProcessEvents(100);
  EXPECT_EQ(std::count(commands_.begin(), commands_.end(), MediaCommand::Next), 1);

  // A tune that cannot seek: nothing moves.
  state_.canSeek = false;
  Call(kPlayer, QStringLiteral("Seek"), {qlonglong(1000000)});
  Call(kPlayer, QStringLiteral("SetPosition"), {QVariant::fromValue(track), qlonglong(1000000)});
  qtt::ProcessEvents(100);
  EXPECT_EQ(seeks_.size(), 3u);
}

TEST_F(MprisTest, TheVolumeIsReadAndWrittenAndItsChangeAnnounced) {
  state_ = Tune();
  state_.volume = 0.8;
  ASSERT_TRUE(Start());
  EXPECT_DOUBLE_EQ(Get(kPlayer, QStringLiteral("Volume")).toDouble(), 0.8);
  ChangeSink changes;
  ASSERT_TRUE(client_->connect(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                               QStringLiteral("PropertiesChanged"), &changes,
                               SLOT(Changed(QString, QVariantMap, QStringList))));
  // Properties.Set expects its value inside a variant. The parameter is a double, so the -1 below
  // also goes out as a double.
  auto set = [&](double v) {
    return Call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                {kPlayer, QStringLiteral("Volume"), QVariant::fromValue(QDBusVariant(v))});
  };
  EXPECT_EQ(set(0.5).type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(set(2.5).type(), QDBusMessage::ReplyMessage);  // held to the range
  EXPECT_EQ(set(-1).type(), QDBusMessage::ReplyMessage);
  qtt::ProcessEvents(100);
  // 2.5 is cut to 1.0 and -1 is raised to 0.0 before the handler sees them; neither is refused
  // with an error.
  EXPECT_EQ(volumes_, (std::vector<double>{0.5, 1.0, 0.0}));
  EXPECT_DOUBLE_EQ(Get(kPlayer, QStringLiteral("Volume")).toDouble(), 0.0);
  // The last signal received has to carry the volume, so the check below does not look at a change
  // of something else.
  RunLoopUntil(
      [&] {
        return !changes.changes.empty() &&
               changes.changes.back().contains(QStringLiteral("Volume"));
      },
      3000);
  ASSERT_FALSE(changes.changes.empty());
  EXPECT_DOUBLE_EQ(changes.changes.back().value(QStringLiteral("Volume")).toDouble(), 0.0);
}

TEST_F(MprisTest, StoppedControlsLeaveTheBusAndCallNothing) {
  ASSERT_TRUE(Start());
  controls_->Stop();
  const std::size_t before = commands_.size();
  QDBusMessage r = Call(kPlayer, QStringLiteral("Next"));
  // The service name has been given up, so the bus itself answers with an error and no handler is
  // reached.
  EXPECT_EQ(r.type(), QDBusMessage::ErrorMessage);
  qtt::ProcessEvents(100);
  EXPECT_EQ(commands_.size(), before);
  EXPECT_FALSE(client_->interface()->isServiceRegistered(kService).value());
  // It can be offered again.
  EXPECT_TRUE(Start());
  EXPECT_TRUE(client_->interface()->isServiceRegistered(kService).value());
}

TEST_F(MprisTest, ANameTakenByAnotherProgramGivesAnInstanceName) {
  // The client takes the usual name first, so Start has to fall back to the name with the process
  // id. It still returns true.
  ASSERT_TRUE(client_->registerService(kService));
  ASSERT_TRUE(Start());
  const QString instance = kService + QStringLiteral(".instance") + QString::number(getpid());
  EXPECT_TRUE(client_->interface()->isServiceRegistered(instance).value());
  // Given back so that later tests find the usual name free.
  client_->unregisterService(kService);
}

// Run with an unusable session bus address (a ctest entry of its own).
TEST(MprisNoBus, WithoutASessionBusTheControlsQuietlyStayAway) {
  if (!g_noBus) GTEST_SKIP() << "a bus is running";
  auto controls = CreateMprisControls(*g_platform);
  ASSERT_NE(controls, nullptr);
  MediaControls::Handlers h;
  h.state = [] { return MediaState{}; };
  EXPECT_FALSE(controls->Start(std::move(h)));
  // After a failed Start these calls must still be harmless, so a caller need not remember whether
  // there was a bus.
  controls->Refresh();
  EXPECT_FALSE(controls->RaiseRunningInstance());
  controls->Stop();
}

}  // namespace
}  // namespace vantro::platform

// Sets up in a fixed order: the bus, whose address goes into the environment, then the Qt
// platform, then the tests.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The last argument 0 keeps a Qt platform that the caller has already chosen.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  using namespace vantro::platform;
  // Listing the tests needs neither a bus nor Qt, so it works where no daemon can be started.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  g_noBus = std::getenv("VANTRO_TEST_NO_BUS") != nullptr;
  PrivateBus bus;
  if (!g_noBus) {
    if (!bus.Start()) {
      std::fprintf(stderr, "no dbus-daemon could be started\n");
      return 1;
    }
    g_bus = &bus;
  }
  int qargc = 1;
  auto platform = CreateQtPlatform(qargc, argv);
  SetCurrent(platform.get());
  g_platform = platform.get();
  const int result = RUN_ALL_TESTS();
  // Cleared before the platform is destroyed, so that it cannot be reached through the current
  // pointer while it goes away. The bus is stopped last, when main returns.
  SetCurrent(nullptr);
  platform.reset();
  return result;
}

#include "mpris_test.moc"
