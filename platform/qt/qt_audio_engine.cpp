#include <gst/gst.h>

#include <QFileInfo>
#include <QMetaObject>
#include <QObject>
#include <QUrl>

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <mutex>

#include "platform/qt/qt_media_engine.h"

namespace vantro::platform::qt {

namespace {

// playbin's flags: audio only, volume done in software. Without the video flag an mp3's
// embedded picture makes no video stream to show.
constexpr unsigned kPlayAudio = 0x2;
constexpr unsigned kPlaySoftVolume = 0x10;

// What a tune without a gain tag is played at while levelling is on, until the program says.
constexpr double kFallbackGainDb = -6.0;

constexpr std::int64_t ToMs(gint64 ns) { return ns < 0 ? 0 : ns / GST_MSECOND; }

// One playbin for every audio tune. A new tune takes the pipeline back only to READY, where the
// sound server connection and the decoders' plugins stay loaded, so opening the next tune costs
// a preroll rather than a whole new pipeline.
class AudioEngine final : public MediaEngine {
 public:
  AudioEngine(GstElement* playbin, EngineEvents events)
      : playbin_(playbin), events_(std::move(events)) {
    g_object_set(playbin_, "flags", kPlayAudio | kPlaySoftVolume, nullptr);
    BuildLevelling();
    GstBus* bus = gst_element_get_bus(playbin_);
    gst_bus_set_sync_handler(bus, &AudioEngine::OnBus, this, nullptr);
    gst_object_unref(bus);
    aboutToFinish_ = g_signal_connect(playbin_, "about-to-finish",
                                      G_CALLBACK(&AudioEngine::OnAboutToFinish), this);
  }

  ~AudioEngine() override {
    gst_element_set_state(playbin_, GST_STATE_NULL);
    g_signal_handler_disconnect(playbin_, aboutToFinish_);
    GstBus* bus = gst_element_get_bus(playbin_);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(playbin_);
    // Messages still queued for the context are dropped with it.
  }

  void SetReplayGain(bool on, double fallbackGainDb) override {
    levelling_ = on;
    fallbackGainDb_ = fallbackGainDb;
    ApplyLevelling();
  }

  void Load(const QString& absolutePath) override {
    // READY stops every streaming thread before it returns, so no message of the old media is
    // posted after the generation moves on.
    gst_element_set_state(playbin_, GST_STATE_READY);
    generation_.fetch_add(1);
    ForgetNext();
    loading_ = true;
    loaded_ = false;
    playing_ = false;
    seekable_ = false;
    lastPosition_ = 0;
    const QByteArray uri = QUrl::fromLocalFile(absolutePath).toEncoded();
    g_object_set(playbin_, "uri", uri.constData(), nullptr);
    // A failure to preroll is told by the error message on the bus.
    gst_element_set_state(playbin_, GST_STATE_PAUSED);
  }

  void Unload() override {
    gst_element_set_state(playbin_, GST_STATE_READY);
    generation_.fetch_add(1);
    ForgetNext();
    loading_ = loaded_ = playing_ = seekable_ = false;
    lastPosition_ = 0;
  }

  void Play() override {
    if (!loaded_) return;
    playing_ = true;
    gst_element_set_state(playbin_, GST_STATE_PLAYING);
  }

  void Pause() override {
    if (!loaded_) return;
    playing_ = false;
    gst_element_set_state(playbin_, GST_STATE_PAUSED);
  }

  bool Playing() const override { return playing_; }
  bool Seekable() const override { return loaded_ && seekable_; }

  void SetNext(const QString& absolutePath) override {
    std::lock_guard<std::mutex> lock(nextLock_);
    next_ = absolutePath;
  }

  void Seek(std::int64_t ms) override {
    if (!Seekable()) return;
    lastPosition_ = std::max<std::int64_t>(0, ms);
    gst_element_seek_simple(playbin_, GST_FORMAT_TIME,
                            static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                            lastPosition_ * GST_MSECOND);
  }

  std::int64_t Position() const override {
    if (!loaded_) return 0;
    gint64 ns = 0;
    // Right after a flushing seek the pipeline may not answer yet: the target stands for it.
    if (gst_element_query_position(playbin_, GST_FORMAT_TIME, &ns)) lastPosition_ = ToMs(ns);
    return lastPosition_;
  }

  std::int64_t Duration() const override {
    if (!loaded_) return 0;
    gint64 ns = 0;
    return gst_element_query_duration(playbin_, GST_FORMAT_TIME, &ns) ? ToMs(ns) : 0;
  }

  bool HasVideo() const override { return false; }

  void SetVolume(double volume) override {
    // Cubic, as the desktop's mixers scale their sliders: half way sounds half as loud.
    g_object_set(playbin_, "volume", volume * volume * volume, nullptr);
  }

 private:
  // playbin's audio filter: the ReplayGain volume (track gain, held below the track peak, no
  // pre-amp) and its limiter. GStreamer's demuxers turn the tags of every format into the gain
  // and peak tags these read. Off, the gain tags are taken out before the volume sees them and
  // every tune plays at 0 dB.
  void BuildLevelling() {
    GstElement* in = gst_element_factory_make("audioconvert", nullptr);
    GstElement* volume = gst_element_factory_make("rgvolume", nullptr);
    GstElement* limiter = gst_element_factory_make("rglimiter", nullptr);
    GstElement* out = gst_element_factory_make("audioconvert", nullptr);
    if (in == nullptr || volume == nullptr || limiter == nullptr || out == nullptr) {
      // Without the plugin the tunes play unlevelled.
      for (GstElement* e : {in, volume, limiter, out}) {
        if (e != nullptr) gst_object_unref(gst_object_ref_sink(e));
      }
      return;
    }
    GstElement* bin = gst_bin_new("levelling");
    gst_bin_add_many(GST_BIN(bin), in, volume, limiter, out, nullptr);
    if (!gst_element_link_many(in, volume, limiter, out, nullptr)) {
      gst_object_unref(gst_object_ref_sink(bin));
      return;
    }
    GstPad* sink = gst_element_get_static_pad(in, "sink");
    GstPad* src = gst_element_get_static_pad(out, "src");
    gst_element_add_pad(bin, gst_ghost_pad_new("sink", sink));
    gst_element_add_pad(bin, gst_ghost_pad_new("src", src));
    gst_object_unref(sink);
    gst_object_unref(src);
    GstPad* volumeSink = gst_element_get_static_pad(volume, "sink");
    gst_pad_add_probe(volumeSink, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &AudioEngine::OnTagEvent,
                      this, nullptr);
    gst_object_unref(volumeSink);
    volume_ = volume;
    limiter_ = limiter;
    g_object_set(volume_, "album-mode", FALSE, "pre-amp", 0.0, "headroom", 0.0, nullptr);
    ApplyLevelling();
    g_object_set(playbin_, "audio-filter", bin, nullptr);
  }

  void ApplyLevelling() {
    if (volume_ == nullptr) return;
    g_object_set(volume_, "fallback-gain", levelling_ ? fallbackGainDb_ : 0.0, nullptr);
    g_object_set(limiter_, "enabled", levelling_ ? TRUE : FALSE, nullptr);
  }

  // Streaming thread: with levelling off, a tag event reaches the volume without gain tags.
  static GstPadProbeReturn OnTagEvent(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* self = static_cast<AudioEngine*>(data);
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_TAG || self->levelling_.load()) return GST_PAD_PROBE_OK;
    GstTagList* tags = nullptr;
    gst_event_parse_tag(event, &tags);
    GstTagList* kept = gst_tag_list_copy(tags);
    for (const char* tag : {GST_TAG_TRACK_GAIN, GST_TAG_TRACK_PEAK, GST_TAG_ALBUM_GAIN,
                            GST_TAG_ALBUM_PEAK, GST_TAG_REFERENCE_LEVEL}) {
      gst_tag_list_remove_tag(kept, tag);
    }
    GstEvent* replaced = gst_event_new_tag(kept);
    gst_event_unref(event);
    GST_PAD_PROBE_INFO_DATA(info) = replaced;
    return GST_PAD_PROBE_OK;
  }

  GstElement* volume_ = nullptr;  // owned by the filter bin, which playbin owns
  GstElement* limiter_ = nullptr;
  std::atomic<bool> levelling_{true};
  double fallbackGainDb_ = kFallbackGainDb;

  void ForgetNext() {
    std::lock_guard<std::mutex> lock(nextLock_);
    next_.clear();
    joined_.clear();
  }

  // On a streaming thread, when the last data of the media has been read: the next media's uri
  // must be set here and now for playbin to join it without a gap.
  static void OnAboutToFinish(GstElement* playbin, gpointer data) {
    auto* self = static_cast<AudioEngine*>(data);
    std::lock_guard<std::mutex> lock(self->nextLock_);
    if (self->next_.isEmpty()) return;
    const QByteArray uri = QUrl::fromLocalFile(self->next_).toEncoded();
    g_object_set(playbin, "uri", uri.constData(), nullptr);
    self->joined_.push_back(self->next_);
    self->next_.clear();
  }

  // On whichever thread posted: only what the owner needs crosses to the user-interface thread.
  // A message the handler drops is the handler's to free; each one kept would hold its source
  // element, and with it the decoders of every tune played, for as long as the program runs.
  static GstBusSyncReply OnBus(GstBus*, GstMessage* message, gpointer data) {
    static_cast<AudioEngine*>(data)->Notice(message);
    gst_message_unref(message);
    return GST_BUS_DROP;
  }

  void Notice(GstMessage* message) {
    const GstMessageType type = GST_MESSAGE_TYPE(message);
    const bool fromPipeline = GST_MESSAGE_SRC(message) == GST_OBJECT(playbin_);
    if (type == GST_MESSAGE_STREAM_START && fromPipeline) {
      // The start of a joined media, told with the media that starts: a second one may have
      // been joined before the first is heard. That of a loaded one is told by ASYNC_DONE.
      QString started;
      {
        std::lock_guard<std::mutex> lock(nextLock_);
        if (joined_.empty()) return;
        started = joined_.front();
        joined_.pop_front();
      }
      const std::uint64_t generation = generation_.load();
      QMetaObject::invokeMethod(
          &context_, [this, started, generation] { Advanced(started, generation); },
          Qt::QueuedConnection);
      return;
    }
    if (type == GST_MESSAGE_ERROR || type == GST_MESSAGE_EOS ||
        (type == GST_MESSAGE_ASYNC_DONE && fromPipeline)) {
      const std::uint64_t generation = generation_.load();
      QMetaObject::invokeMethod(
          &context_, [this, type, generation] { Handle(type, generation); }, Qt::QueuedConnection);
    }
  }

  void Handle(GstMessageType type, std::uint64_t generation) {
    if (generation != generation_.load()) return;  // for media opened before
    switch (type) {
      case GST_MESSAGE_ASYNC_DONE:
        if (!loading_) break;  // a seek settled
        loading_ = false;
        loaded_ = true;
        seekable_ = QuerySeekable();
        noOutput_ = SinkFellBack();
        if (events_.seekable) events_.seekable(seekable_);
        if (events_.loaded) events_.loaded();
        break;
      case GST_MESSAGE_ERROR:
        loading_ = loaded_ = playing_ = false;
        gst_element_set_state(playbin_, GST_STATE_READY);
        generation_.fetch_add(1);
        if (events_.failed) events_.failed();
        break;
      case GST_MESSAGE_EOS:
        playing_ = false;
        if (events_.ended) events_.ended();
        break;
      default: break;
    }
  }

  // The automatic audio sink puts a fake sink in place when no real one can be opened: the tune
  // then plays by the clock to nothing, and no error is posted.
  bool SinkFellBack() const {
    bool fake = false;
    GstIterator* it = gst_bin_iterate_recurse(GST_BIN(playbin_));
    GValue item = G_VALUE_INIT;
    while (!fake && gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
      auto* element = GST_ELEMENT(g_value_get_object(&item));
      GstObject* parent = gst_object_get_parent(GST_OBJECT(element));
      fake = FactoryIs(element, "fakesink") && parent != nullptr && GST_IS_ELEMENT(parent) &&
             FactoryIs(GST_ELEMENT(parent), "autoaudiosink");
      if (parent != nullptr) gst_object_unref(parent);
      g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return fake;
  }

  static bool FactoryIs(GstElement* element, const char* name) {
    GstElementFactory* factory = gst_element_get_factory(element);
    return factory != nullptr && g_strcmp0(GST_OBJECT_NAME(factory), name) == 0;
  }

  bool NoSoundOutput() const override { return loaded_ && noOutput_; }

  void Advanced(const QString& started, std::uint64_t generation) {
    if (generation != generation_.load()) return;  // for media opened before
    lastPosition_ = 0;
    seekable_ = QuerySeekable();
    if (events_.advanced) events_.advanced(started);
  }

  bool QuerySeekable() const {
    GstQuery* query = gst_query_new_seeking(GST_FORMAT_TIME);
    gboolean seekable = FALSE;
    if (gst_element_query(playbin_, query)) {
      gst_query_parse_seeking(query, nullptr, &seekable, nullptr, nullptr);
    }
    gst_query_unref(query);
    return seekable != FALSE;
  }

  GstElement* playbin_;
  EngineEvents events_;
  QObject context_;
  std::atomic<std::uint64_t> generation_{0};
  gulong aboutToFinish_ = 0;
  std::mutex nextLock_;
  QString next_;  // the media to join, under nextLock_
  // Media joined whose streams have not yet started, oldest first; under nextLock_.
  std::deque<QString> joined_;
  bool loading_ = false;
  bool loaded_ = false;
  bool playing_ = false;
  bool seekable_ = false;
  bool noOutput_ = false;  // what the last preroll found
  mutable std::int64_t lastPosition_ = 0;
};

}  // namespace

bool IsAudioOnlyFile(const QString& path) {
  static constexpr std::array<const char*, 14> kAudio = {"mp3", "wav",  "mid", "midi", "rmi",
                                                         "wma", "ogg",  "oga", "flac", "m4a",
                                                         "aac", "opus", "aif", "aiff"};
  const QString suffix = QFileInfo(path).suffix().toLower();
  return std::any_of(kAudio.begin(), kAudio.end(),
                     [&](const char* ext) { return suffix == QLatin1String(ext); });
}

std::unique_ptr<MediaEngine> MakeAudioEngine(EngineEvents events) {
  if (!gst_is_initialized() && !gst_init_check(nullptr, nullptr, nullptr)) return nullptr;
  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  if (playbin == nullptr) return nullptr;
  gst_object_ref_sink(playbin);
  return std::make_unique<AudioEngine>(playbin, std::move(events));
}

}  // namespace vantro::platform::qt
