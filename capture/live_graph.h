// The live graph: source, hosted detection filter, preview, audio path and recording
// branch. Built, changed and released only on the live thread, while not running.
//
// One file per job: live_graph.cpp assembles, runs and releases the graph,
// live_sources.cpp builds the source and the audio path, filter_hosting.cpp hosts the
// detection filter, record_branch.cpp opens and finishes the recording branch.
//
// The building steps return true when built, false after their own message and error log.
// The graph's operations (Run, Stop, the joins) return the media layer's result, whose
// number the callers print or log.
#pragma once

#include <gst/gst.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/app_params.h"
#include "capture/block_buffers.h"
#include "capture/capture_state.h"
#include "capture/media/gst_ref.h"
#include "capture/media/media_graph.h"

namespace orvanta::capture {

inline constexpr const char* kDetectFilterFactory = "orvantadetect";
inline constexpr const char* kDetectFilterLibrary = "libzavipf.so";

class LiveGraph {
 public:
  LiveGraph(AppContext& app, CaptureState& state, CaptureHooks& hooks);
  ~LiveGraph();
  LiveGraph(const LiveGraph&) = delete;
  LiveGraph& operator=(const LiveGraph&) = delete;

  // False on failure (reported, logged, released, Stop performed) or when a graph already
  // exists.
  bool BuildLiveGraph();
  // Stops whatever runs, frees the block's buffers and every graph object.
  void ReleaseLiveGraph();
  // The error log and the live page's Stop action, for failures of the source and
  // hosting steps.
  void ReportGraphError(media::Result result, int code);
  // The block's buffers, the detection filter's plugin and the attached block.
  bool HostDetectionFilter();
  bool BuildRecordBranch();
  // Finishes the recording file (end of stream through the multiplexer) and takes the
  // recording branch out.
  void TearDownRecordBranch();

  bool exists() const { return graph_ != nullptr; }
  // Starts the graph; between clips (graph still playing) it runs the detection filter
  // again instead, so the source keeps running.
  media::Result Run();
  // Stops the whole graph; the recording file is finished first.
  media::Result Stop();
  bool playing() const { return playing_; }
  // The recording branch has been given at least one clip frame.
  bool recording_has_frames() const { return branch_has_frames_.load(); }
  // The filter has announced the end of the clip the recording branch holds (its ClipEnd
  // may still be on its way to the live thread).
  bool recording_finished() const { return branch_finished_.load(); }
  // The last recording file taken down could not be finished by its writer (a full disk,
  // a failed write): it has no index until it is mended.
  bool recording_unfinished() const { return recording_unfinished_; }
  // Frames that have reached the detection filter, over every graph built (never reset), so
  // that another thread can tell whether the source still delivers.
  int64_t frames_in() const { return frames_in_.load(std::memory_order_relaxed); }
  // Streaming has stopped on an error (the recording may be cut off).
  bool stopped_by_error() const { return graph_ && media::Failed(graph_->last_error()); }

  // Reads the graph's waiting events: a file source's end performs Stop, an error Stop
  // and its message. Called on the thread that owns the pages (the live page's).
  void HandleGraphEvents();

  GstElement* detection_filter() const { return parts_.zav; }
  media::Graph* graph() const { return graph_.get(); }

 private:
  void FailEnd(int code, media::Result result);
  void WriteErrorLog(int code, media::Result result);
  void StopAction();
  bool DeviceSource();
  bool FilterSource();
  media::Result JoinSourceToFilter();
  media::Result DvJoin();
  bool BuildAudioPath();
  bool FinishRecordFile();
  void SendEndOfStreamToBranch();

  AppContext& app_;
  DetectionBlock& ib_;
  AppParams& ap_;
  CaptureState& state_;
  CaptureHooks& hooks_;
  BlockBuffers buffers_;  // what ib_ points to while the filter is hosted
  std::unique_ptr<media::Graph> graph_;
  bool playing_ = false;

  // One reference per element the engine added, given back with the graph.
  struct Parts {
    media::ElementRef vcap;
    media::ElementRef vcap_format;
    media::ElementRef source;
    media::ElementRef decoder;
    media::ElementRef source_decoder;  // a file's own decoding, when no decoder is named
    media::ElementRef source_format;
    media::ElementRef dv_splitter;
    media::ElementRef dv_decoder;
    media::ElementRef zav;
    media::ElementRef renderer;
    media::ElementRef avi_decompressor;
    media::ElementRef acap;
    media::ElementRef adecoder;
    media::ElementRef audio_tee;
    media::ElementRef sound_renderer;
  };
  // The recording branch's elements, given back after every clip.
  struct Branch {
    media::ElementRef compressor;
    media::ElementRef converter;
    media::ElementRef mux;
    media::ElementRef writer;
  };
  Parts parts_;
  Branch branch_;
  bool audio_from_video_source_ = false;
  bool recording_unfinished_ = false;

  // The writer's end of stream: the recording file is complete.
  std::mutex writer_mutex_;
  std::condition_variable writer_done_cv_;
  bool writer_done_ = false;
  bool writer_got_data_ = false;
  std::atomic<bool> branch_has_frames_{false};
  std::atomic<bool> branch_finished_{false};
  std::atomic<int64_t> frames_in_{0};

  std::mutex events_mutex_;
  std::deque<media::GraphEvent> events_;
  bool events_closed_ = false;
};

// "rtsp://user:password@address" or "rtsp://address" (the address text of a source).
std::string RtspAddress(const std::string& user, const std::string& password,
                        const std::string& ip);
// The text that names the source in messages: the RTSP address without credentials, the
// video file, or the device name.
std::string InputName(const AppParams& ap, const DetectionBlock& block);
// The same from a source choice not yet stored (the source settings dialog's copies).
std::string InputName(bool filter_mode, bool rtsp_mode, const std::string& video_device,
                      const std::string& rtsp_ip, const std::string& file);

}  // namespace orvanta::capture
