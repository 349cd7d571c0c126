/*
 * Opens an MP4 file with FFmpeg, picks its best video stream, and passes each of that stream's
 * packets through the codec's mp4toannexb filter into the recording's own replay buffer. Before
 * each packet, the recording's arrival time is set from the packet's decoding time, measured from
 * the first packet and added to the file's start time; the buffer's clock returns that time. The
 * packet's presentation time in milliseconds becomes its time stamp. Any failure leaves the
 * result's recording null, with an error that names the path.
 */
#include "replay/recording_reader.h"

#include <sys/stat.h>

#include <ctime>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace tolvik {
namespace {

// "2026-12-14T16:46:45.000000Z" as ms since 1970; 0 when it is not one.
int64_t ParseCreationTime(const char* text) {
  if (!text) return 0;
  std::tm tm{};
  int millis = 0;
  double seconds = 0;
  // The trailing zone letter is not parsed; the seconds, with their fraction, are read as one
  // double.
  if (std::sscanf(text, "%d-%d-%dT%d:%d:%lf", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                  &tm.tm_min, &seconds) != 6) {
    return 0;
  }
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  tm.tm_sec = static_cast<int>(seconds);
  // For 45.250 seconds, tm_sec is 45 and millis is 250.
  millis = static_cast<int>((seconds - tm.tm_sec) * 1000);
  const time_t at = timegm(&tm);
  // timegm reads the fields as UTC; a time at or before 1970 also counts as no time.
  return at > 0 ? int64_t{at} * 1000 + millis : 0;
}

int64_t ModifiedMs(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return 0;
  return int64_t{info.st_mtim.tv_sec} * 1000 + info.st_mtim.tv_nsec / 1'000'000;
}

// The demuxer, its filter to Annex B and a packet, released together.
struct Reading {
  AVFormatContext* format = nullptr;
  AVBSFContext* filter = nullptr;
  AVPacket* packet = nullptr;
  ~Reading() {
    av_packet_free(&packet);
    av_bsf_free(&filter);
    avformat_close_input(&format);
  }
};

}  // namespace

// The buffer's clock returns arrivalMs_, so each packet arrives at whatever SetArrival set last;
// arrivalMs_ and pool_ are declared before buffer_, so they exist when the buffer is built.
OpenedRecording::OpenedRecording(int64_t keepMs)
    : buffer_(pool_, keepMs, [this] { return arrivalMs_; }) {}

RecordingOpenResult OpenRecording(const std::string& path) {
  RecordingOpenResult result;
  Reading reading;
  if (avformat_open_input(&reading.format, path.c_str(), nullptr, nullptr) < 0) {
    result.error = "cannot open " + path;
    return result;
  }
  if (avformat_find_stream_info(reading.format, nullptr) < 0) {
    result.error = "not a video file: " + path;
    return result;
  }
  const int index =
      av_find_best_stream(reading.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index < 0) {
    result.error = "no video in " + path;
    return result;
  }
  const AVStream* stream = reading.format->streams[index];
  const AVCodecParameters* parameters = stream->codecpar;
  ReplayCodec codec;
  const char* filterName;
  if (parameters->codec_id == AV_CODEC_ID_H264) {
    codec = ReplayCodec::kH264;
    filterName = "h264_mp4toannexb";
  } else if (parameters->codec_id == AV_CODEC_ID_HEVC) {
    codec = ReplayCodec::kH265;
    filterName = "hevc_mp4toannexb";
  } else {
    result.error = "recordings play with H.264 or H.265 video only: " + path;
    return result;
  }
  const AVBitStreamFilter* filter = av_bsf_get_by_name(filterName);
  reading.packet = av_packet_alloc();
  // The comma sets the filter's input time base after its parameters are copied and before
  // av_bsf_init.
  if (!filter || av_bsf_alloc(filter, &reading.filter) < 0 || !reading.packet ||
      avcodec_parameters_copy(reading.filter->par_in, parameters) < 0 ||
      (reading.filter->time_base_in = stream->time_base, av_bsf_init(reading.filter) < 0)) {
    result.error = "cannot read the video of " + path;
    return result;
  }

  const AVRational ms{1, 1000};
  // The container duration is in AV_TIME_BASE units (microseconds), so dividing by 1000 gives
  // milliseconds.
  const int64_t lengthMs =
      reading.format->duration > 0 ? reading.format->duration / 1000 : 0;
  const AVDictionaryEntry* created = av_dict_get(reading.format->metadata, "creation_time", nullptr, 0);
  int64_t startMs = ParseCreationTime(created ? created->value : nullptr);
  if (startMs == 0) startMs = ModifiedMs(path) - lengthMs;
  // Kept whole: the buffer's span is the file's length and a margin.
  auto recording = std::make_unique<OpenedRecording>(lengthMs + 60'000);
  ReplayBuffer& buffer = recording->Buffer();
  // The rate is rounded to the nearest whole number: 30000/1001 gives 30.
  const int frameRate = stream->avg_frame_rate.den > 0
                            ? static_cast<int>(av_q2d(stream->avg_frame_rate) + 0.5)
                            : 0;
  buffer.OnDescription({codec, parameters->width, parameters->height, frameRate});

  int64_t firstDts = AV_NOPTS_VALUE;
  int64_t lastArrival = startMs;
  auto take = [&](AVPacket* packet) {
    // Arrival follows the decoding time (in order even with B-frames); the
    // time stamp is the presentation time.
    const int64_t dts = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
    if (firstDts == AV_NOPTS_VALUE) firstDts = dts;
    // With a 1/90000 time base, a decoding time 3600 after the first arrives 40 ms after startMs;
    // a packet with no time at all reuses the last arrival.
    const int64_t arrival =
        dts != AV_NOPTS_VALUE ? startMs + av_rescale_q(dts - firstDts, stream->time_base, ms)
                              : lastArrival;
    // Arrival never moves back, even when a decoding time does.
    lastArrival = std::max(lastArrival, arrival);
    const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : dts;
    const int64_t stampMs = pts != AV_NOPTS_VALUE ? av_rescale_q(pts, stream->time_base, ms) : 0;
    recording->SetArrival(lastArrival);
    buffer.OnPacket(packet->data, static_cast<size_t>(packet->size),
                    static_cast<uint32_t>(stampMs));
    ++result.packets;
  };
  auto drain = [&] {
    while (av_bsf_receive_packet(reading.filter, reading.packet) == 0) {
      take(reading.packet);
      av_packet_unref(reading.packet);
    }
  };
  while (av_read_frame(reading.format, reading.packet) >= 0) {
    if (reading.packet->stream_index != index) {
      av_packet_unref(reading.packet);
      continue;
    }
    // A packet the filter refuses is skipped rather than ending the read.
    if (av_bsf_send_packet(reading.filter, reading.packet) < 0) {
      av_packet_unref(reading.packet);
      continue;
    }
    drain();
  }
  // A null packet flushes the filter, so the units it still holds are taken.
  av_bsf_send_packet(reading.filter, nullptr);
  drain();
  // Closes the open group so nothing joins it later.
  buffer.OnEnd();
  if (result.packets == 0) {
    result.error = "no pictures in " + path;
    return result;
  }
  result.recording = std::move(recording);
  return result;
}

}  // namespace tolvik
