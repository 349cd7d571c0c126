// Test helpers for replay: real clips made with ffmpeg fed to a buffer, and
// MP4 files read back with libavformat.
#pragma once

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "media/test_clip.h"
#include "replay/byte_output.h"
#include "replay/nal_scan.h"
#include "replay/replay_buffer.h"

namespace tolvik::testing {

struct Clip {
  std::string path;  // the raw Annex B stream
  std::vector<std::vector<uint8_t>> units;
};

// A clip of `frames` pictures at 25 per second, a key frame every `gop`, no
// B-frames, in H.264 or H.265.
inline Clip MakeCodecClip(const TempFolder& folder, ReplayCodec codec, int frames, int gop = 12) {
  Clip clip;
  const bool hevc = codec == ReplayCodec::kH265;
  clip.path = folder.Path() + (hevc ? "/clip.h265" : "/clip.h264");
  const std::string command =
      "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=176x144:rate=25 -frames:v " +
      std::to_string(frames) +
      (hevc ? " -c:v libx265 -x265-params keyint=" + std::to_string(gop) + ":min-keyint=" +
                      std::to_string(gop) + ":bframes=0:log-level=error -f hevc '"
            : " -c:v libx264 -bf 0 -g " + std::to_string(gop) + " -pix_fmt yuv420p -f h264 '") +
      clip.path + "'";
  if (std::system(command.c_str()) != 0) return clip;
  clip.units = ParseUnits(hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264, ReadFileBytes(clip.path));
  return clip;
}

// The NAL units of an access unit (Annex B or four-byte length prefixes).
inline std::vector<std::vector<uint8_t>> AnnexBUnits(const uint8_t* data, size_t size) {
  std::vector<std::vector<uint8_t>> nals;
  ForEachNalUnit(data, size, [&](const uint8_t* nal, size_t length) { nals.emplace_back(nal, nal + length); });
  return nals;
}
inline std::vector<std::vector<uint8_t>> LengthPrefixedUnits(const uint8_t* data, size_t size) {
  std::vector<std::vector<uint8_t>> nals;
  size_t at = 0;
  while (at + 4 <= size) {
    const size_t length = (size_t{data[at]} << 24) | (size_t{data[at + 1]} << 16) |
                          (size_t{data[at + 2]} << 8) | data[at + 3];
    at += 4;
    if (length > size - at) return {};  // torn
    size_t kept = length;  // trailing zero bytes are the byte stream's, not the unit's
    while (kept > 0 && data[at + kept - 1] == 0) --kept;
    nals.emplace_back(data + at, data + at + kept);
    at += length;
  }
  return nals;
}

struct ReadPacket {
  std::vector<std::vector<uint8_t>> nals;
  int64_t ptsMs = 0;
  int64_t dtsMs = 0;
  bool key = false;
};

struct ReadBack {
  bool opened = false;
  std::string codec;
  int width = 0, height = 0;
  std::vector<ReadPacket> packets;
};

// Every video packet of a file, through libavformat.
inline ReadBack ReadMp4(const std::string& path) {
  ReadBack back;
  AVFormatContext* input = nullptr;
  if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0) return back;
  if (avformat_find_stream_info(input, nullptr) < 0 || input->nb_streams < 1) {
    avformat_close_input(&input);
    return back;
  }
  back.opened = true;
  const AVStream* stream = input->streams[0];
  back.codec = avcodec_get_name(stream->codecpar->codec_id);
  back.width = stream->codecpar->width;
  back.height = stream->codecpar->height;
  AVPacket* packet = av_packet_alloc();
  while (av_read_frame(input, packet) >= 0) {
    ReadPacket read;
    read.nals = LengthPrefixedUnits(packet->data, static_cast<size_t>(packet->size));
    read.ptsMs = av_rescale_q(packet->pts, stream->time_base, AVRational{1, 1000});
    read.dtsMs = av_rescale_q(packet->dts, stream->time_base, AVRational{1, 1000});
    read.key = packet->flags & AV_PKT_FLAG_KEY;
    back.packets.push_back(std::move(read));
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  avformat_close_input(&input);
  return back;
}

// An output in memory that runs out of space after `capacity` bytes.
// (The bytes may be shared with the test while a recorder owns the output.)
class MemoryOutput final : public ByteOutput {
 public:
  explicit MemoryOutput(size_t capacity, std::shared_ptr<std::vector<uint8_t>> shared = {})
      : bytes(shared ? *shared : own_), capacity_(capacity) {}
  int Write(const uint8_t* data, size_t size) override {
    if (position_ + size > capacity_) return ENOSPC;
    if (position_ + size > bytes.size()) bytes.resize(position_ + size);
    std::memcpy(bytes.data() + position_, data, size);
    position_ += size;
    return 0;
  }
  int64_t Seek(int64_t offset, int whence) override {
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? position_ : bytes.size();
    position_ = static_cast<size_t>(base + offset);
    return static_cast<int64_t>(position_);
  }
  int64_t Position() const override { return static_cast<int64_t>(position_); }
  int Truncate(int64_t size) override {
    bytes.resize(static_cast<size_t>(size));
    position_ = static_cast<size_t>(size);
    return 0;
  }
  int Sync() override { return 0; }
  int Close() override { return 0; }
  std::vector<uint8_t>& bytes;

 private:
  std::vector<uint8_t> own_;
  size_t capacity_;
  size_t position_ = 0;
};

// Feeds units [first, last) to a sink, 40 ms apart on `clock`'s time.
inline void Feed(CompressedStreamSink& sink, std::atomic<int64_t>& clock, const Clip& clip,
                 size_t first, size_t last, int64_t startMs) {
  for (size_t i = first; i < last && i < clip.units.size(); ++i) {
    clock = startMs + static_cast<int64_t>(i - first) * 40;
    sink.OnPacket(clip.units[i].data(), clip.units[i].size(), static_cast<uint32_t>(i * 40));
  }
}

}  // namespace tolvik::testing
