// The production sound player on GStreamer's playbin. GStreamer stays inside this file: no header of it
// reaches the layers above. Everything is polled from the calling thread (bus pops and state queries in
// short slices), so no GStreamer callback runs our code and an interrupt is noticed within one slice.
#include <gst/gst.h>

#include <chrono>
#include <mutex>

#include "platform/paths.h"
#include "platform/sound.h"
#include "platform/volume.h"

namespace platform {

namespace {

constexpr GstClockTime slice = 20 * GST_MSECOND;
// How long a state change may take before the media counts as broken; a network-free local file
// prerolls in milliseconds, the MIDI synthesizer loads its sound font in well under a second.
constexpr auto state_limit = std::chrono::seconds(10);

bool gstreamer_ready() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = gst_init_check(nullptr, nullptr, nullptr) != FALSE; });
  return ready;
}

class gst_player final : public sound_player {
 public:
  explicit gst_player(sound_output output) : output_(output) {}
  ~gst_player() override { close(); }

  status open(std::string_view path) override {
    if (pipeline_ != nullptr) return {fault::wrong_state, 0};
    if (!gstreamer_ready()) return {fault::io_error, 0};
    const result<std::string> posix = to_posix_path(path);
    if (!posix.ok()) return posix.error;
    gchar* uri = gst_filename_to_uri(posix.value.c_str(), nullptr);
    if (uri == nullptr) return {fault::invalid_name, 0};
    pipeline_ = gst_element_factory_make("playbin", nullptr);
    if (pipeline_ == nullptr) {
      g_free(uri);
      return {fault::io_error, 0};
    }
    gst_object_ref_sink(pipeline_);
    g_object_set(pipeline_, "uri", uri, nullptr);
    g_free(uri);
    // A picture inside an mp3 must never open a window: video always goes to a fake sink.
    g_object_set(pipeline_, "video-sink", gst_element_factory_make("fakesink", nullptr), nullptr);
    if (output_ == sound_output::discard) {
      GstElement* sink = gst_element_factory_make("fakesink", nullptr);
      g_object_set(sink, "sync", TRUE, nullptr);
      g_object_set(pipeline_, "audio-sink", sink, nullptr);
    }
    const std::uint32_t word = master_volume();
    const double volume = ((word & 0xFFFF) + (word >> 16)) / (2.0 * 0xFFFF);
    g_object_set(pipeline_, "volume", volume, nullptr);
    bus_ = gst_element_get_bus(pipeline_);
    if (gst_element_set_state(pipeline_, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) return fail_open();
    const status s = settle();
    if (!s.ok()) return fail_open(s);
    return {};
  }

  result<std::int64_t> length() override {
    using R = result<std::int64_t>;
    if (pipeline_ == nullptr) return R::failure({fault::wrong_state, 0});
    // Some demuxers answer only a moment after preroll.
    for (int tries = 0; tries < 25 && !interrupted_; ++tries) {
      gint64 d = 0;
      if (gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &d) && d >= 0) {
        length_ = std::int64_t(d / GST_MSECOND);
        return R{length_, {}};
      }
      g_usleep(20000);
    }
    return R::failure({fault::io_error, 0});
  }

  status play() override {
    if (pipeline_ == nullptr) return {fault::wrong_state, 0};
    ended_ = false;
    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
      return {fault::io_error, 0};
    return {};
  }

  result<std::int64_t> position() override {
    using R = result<std::int64_t>;
    if (pipeline_ == nullptr) return R::failure({fault::wrong_state, 0});
    while (GstMessage* m = gst_bus_pop_filtered(bus_, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR))) {
      const bool error = GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR;
      gst_message_unref(m);
      if (error) return R::failure({fault::io_error, 0});
      ended_ = true;
    }
    if (ended_) return R{length_ >= 0 ? length_ : last_position_, {}};
    gint64 p = 0;
    // During a state change the query may find no answer; the last one stands in until it does.
    if (gst_element_query_position(pipeline_, GST_FORMAT_TIME, &p) && p >= 0)
      last_position_ = std::int64_t(p / GST_MSECOND);
    return R{last_position_, {}};
  }

  status pause() override { return change(GST_STATE_PAUSED); }
  status resume() override { return change(GST_STATE_PLAYING); }
  status stop() override { return change(GST_STATE_PAUSED); }

  status rewind() override {
    if (pipeline_ == nullptr) return {fault::wrong_state, 0};
    if (!gst_element_seek_simple(pipeline_, GST_FORMAT_TIME,
                                 GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), 0))
      return {fault::io_error, 0};
    // The flushing seek prerolls again; until it has, the position would still read the old end and
    // the caller would take the sound for finished at once.
    const status s = settle();
    if (!s.ok()) return s;
    ended_ = false;
    last_position_ = 0;
    gst_bus_set_flushing(bus_, TRUE);  // drop an EOS of the previous round still waiting
    gst_bus_set_flushing(bus_, FALSE);
    return {};
  }

  status close() override {
    if (pipeline_ == nullptr) return {};
    const bool ok = gst_element_set_state(pipeline_, GST_STATE_NULL) != GST_STATE_CHANGE_FAILURE;
    if (bus_ != nullptr) gst_object_unref(bus_);
    gst_object_unref(pipeline_);
    bus_ = nullptr;
    pipeline_ = nullptr;
    return ok ? status{} : status{fault::io_error, 0};
  }

  void interrupt() override { interrupted_ = true; }

 private:
  status fail_open(status s = {fault::io_error, 0}) {
    close();
    return s;
  }

  status change(GstState state) {
    if (pipeline_ == nullptr) return {fault::wrong_state, 0};
    if (gst_element_set_state(pipeline_, state) == GST_STATE_CHANGE_FAILURE) return {fault::io_error, 0};
    // The owner is ending the sound (a stop on the way to close): the change is asked for, not waited for.
    if (interrupted_) return {};
    return settle();
  }

  // Waits in slices until a pending state change has completed, failed, or the owner interrupts.
  status settle() {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
      if (interrupted_) return {fault::wrong_state, 0};
      if (GstMessage* m = gst_bus_pop_filtered(bus_, GST_MESSAGE_ERROR)) {
        gst_message_unref(m);
        return {fault::io_error, 0};
      }
      const GstStateChangeReturn r = gst_element_get_state(pipeline_, nullptr, nullptr, slice);
      if (r == GST_STATE_CHANGE_SUCCESS || r == GST_STATE_CHANGE_NO_PREROLL) return {};
      if (r == GST_STATE_CHANGE_FAILURE) return {fault::io_error, 0};
      if (std::chrono::steady_clock::now() - start > state_limit) return {fault::io_error, 0};
    }
  }

  sound_output output_;
  GstElement* pipeline_ = nullptr;
  GstBus* bus_ = nullptr;
  std::atomic<bool> interrupted_{false};
  bool ended_ = false;
  std::int64_t length_ = -1;
  std::int64_t last_position_ = 0;
};

class gst_service final : public sound_service {
 public:
  explicit gst_service(sound_output output) : output_(output) {}
  std::unique_ptr<sound_player> make_player() override { return std::make_unique<gst_player>(output_); }

 private:
  sound_output output_;
};

}  // namespace

std::unique_ptr<sound_service> make_gstreamer_sound_service(sound_output output) {
  return std::make_unique<gst_service>(output);
}

bool gstreamer_has_element(std::string_view factory) {
  if (!gstreamer_ready()) return false;
  GstElementFactory* f = gst_element_factory_find(std::string(factory).c_str());
  if (f == nullptr) return false;
  gst_object_unref(f);
  return true;
}

status gstreamer_encode_mp3(std::string_view wav_path, std::string_view mp3_path) {
  if (!gstreamer_ready()) return {fault::io_error, 0};
  // wavparse adds its source pad once it has read the header; the launch syntax links it then.
  GstElement* pipeline = gst_parse_launch(
      "filesrc name=in ! wavparse ! audioconvert ! audioresample ! lamemp3enc ! filesink name=out", nullptr);
  if (pipeline == nullptr) return {fault::io_error, 0};
  GstElement* in = gst_bin_get_by_name(GST_BIN(pipeline), "in");
  GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
  g_object_set(in, "location", std::string(wav_path).c_str(), nullptr);
  g_object_set(out, "location", std::string(mp3_path).c_str(), nullptr);
  gst_object_unref(in);
  gst_object_unref(out);
  status s{fault::io_error, 0};
  if (gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* m =
        gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    if (m != nullptr) {
      if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS) s = {};
      gst_message_unref(m);
    }
    gst_object_unref(bus);
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return s;
}

namespace {
std::atomic<sound_service*> installed_sound_service{nullptr};
}

sound_service& current_sound_service() {
  static const std::unique_ptr<sound_service> owned = make_gstreamer_sound_service(sound_output::speakers);
  sound_service& production = *owned;
  sound_service* s = installed_sound_service.load(std::memory_order_acquire);
  return s != nullptr ? *s : production;
}

sound_service* install_sound_service(sound_service* s) {
  return installed_sound_service.exchange(s, std::memory_order_acq_rel);
}

}  // namespace platform
