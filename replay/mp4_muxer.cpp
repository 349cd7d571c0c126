#include "replay/mp4_muxer.h"

#include <cerrno>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include "replay/byte_output.h"

namespace tolvik {

// libavformat's output callbacks, over the muxer's ByteOutput.
struct Mp4MuxerIo {
#if LIBAVFORMAT_VERSION_MAJOR >= 61
  static int Write(void* opaque, const uint8_t* data, int size) {
#else
  static int Write(void* opaque, uint8_t* data, int size) {
#endif
    auto* muxer = static_cast<Mp4Muxer*>(opaque);
    const int error = muxer->output_.Write(data, static_cast<size_t>(size));
    if (error) {
      muxer->outputErrno_ = error;
      return AVERROR(error);
    }
    return size;
  }
  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* muxer = static_cast<Mp4Muxer*>(opaque);
    if (whence & AVSEEK_SIZE) return -1;  // unknown; the muxer does not need it
    const int64_t at = muxer->output_.Seek(offset, whence & ~AVSEEK_FORCE);
    if (at < 0) {
      muxer->outputErrno_ = static_cast<int>(-at);
      return AVERROR(static_cast<int>(-at));
    }
    return at;
  }
};

namespace {

constexpr int kIoBufferBytes = 64 * 1024;
constexpr AVRational kMillisecond{1, 1000};

std::string AvErrorText(int averror) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(averror, text, sizeof(text));
  return text;
}

// The cropped picture size from the parameter sets and a key frame, through
// libavcodec's parser; 0 x 0 when it cannot tell.
void PictureSize(AVCodecID codec, const Mp4Track& track, int& width, int& height) {
  width = height = 0;
  AVCodecParserContext* parser = av_parser_init(codec);
  AVCodecContext* context = avcodec_alloc_context3(nullptr);
  if (parser && context) {
    std::vector<uint8_t> bytes = track.parameterSets;
    bytes.insert(bytes.end(), track.firstKeyUnit.begin(), track.firstKeyUnit.end());
    bytes.resize(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    const int length = static_cast<int>(bytes.size() - AV_INPUT_BUFFER_PADDING_SIZE);
    uint8_t* out = nullptr;
    int outSize = 0;
    av_parser_parse2(parser, context, &out, &outSize, bytes.data(), length, AV_NOPTS_VALUE,
                     AV_NOPTS_VALUE, 0);
    av_parser_parse2(parser, context, &out, &outSize, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    width = parser->width > 0 ? parser->width : context->width;
    height = parser->height > 0 ? parser->height : context->height;
  }
  if (parser) av_parser_close(parser);
  avcodec_free_context(&context);
}

}  // namespace

Mp4Muxer::Mp4Muxer(ByteOutput& output) : output_(output) {}

Mp4Muxer::~Mp4Muxer() {
  if (format_) avformat_free_context(format_);
  if (io_) {
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
}

MuxStatus Mp4Muxer::Failed(MuxFailure failure, const std::string& what, int averror) {
  if (failure_.Ok()) {
    failure_.failure = failure;
    failure_.text = what + (averror ? ": " + AvErrorText(averror) : std::string());
  }
  return failure_;
}

// Sorts a libavformat result: the output's own error wins (a full disk), then
// the library's.
MuxStatus Mp4Muxer::Checked(const std::string& what, int averror) {
  if (!failure_.Ok()) return failure_;
  if (outputErrno_ == 0 && io_ && io_->error < 0 && averror >= 0) averror = io_->error;
  if (outputErrno_ != 0) {
    const bool full = outputErrno_ == ENOSPC || outputErrno_ == EDQUOT;
    return Failed(full ? MuxFailure::kDiskFull : MuxFailure::kWriteFailed, what,
                  AVERROR(outputErrno_));
  }
  if (averror < 0) return Failed(MuxFailure::kLibrary, what, averror);
  return failure_;
}

MuxStatus Mp4Muxer::Begin(const Mp4Track& track) {
  if (begun_ || format_) return Failed(MuxFailure::kLibrary, "muxer already begun", 0);
  AVCodecID codec = AV_CODEC_ID_NONE;
  if (track.codec == ReplayCodec::kH264) codec = AV_CODEC_ID_H264;
  if (track.codec == ReplayCodec::kH265) codec = AV_CODEC_ID_HEVC;
  if (codec == AV_CODEC_ID_NONE) {
    return Failed(MuxFailure::kUnsupportedCodec, "only H.264 and H.265 are written to MP4", 0);
  }
  if (track.parameterSets.empty()) {
    return Failed(MuxFailure::kNoParameterSets, "no parameter sets seen in the stream", 0);
  }
  fragmented_ = track.fragmented;

  int result = avformat_alloc_output_context2(&format_, nullptr, "mp4", nullptr);
  if (result < 0 || !format_) return Failed(MuxFailure::kLibrary, "cannot make an MP4 muxer", result);
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
  io_ = avio_alloc_context(buffer, kIoBufferBytes, 1, this, nullptr, &Mp4MuxerIo::Write,
                           fragmented_ ? nullptr : &Mp4MuxerIo::Seek);
  if (!io_) {
    av_free(buffer);
    return Failed(MuxFailure::kLibrary, "cannot make the output", AVERROR(ENOMEM));
  }
  format_->pb = io_;
  format_->flags |= AVFMT_FLAG_CUSTOM_IO;

  AVStream* stream = avformat_new_stream(format_, nullptr);
  if (!stream) return Failed(MuxFailure::kLibrary, "cannot add the video track", AVERROR(ENOMEM));
  stream->time_base = kMillisecond;
  AVCodecParameters* par = stream->codecpar;
  par->codec_type = AVMEDIA_TYPE_VIDEO;
  par->codec_id = codec;
  if (codec == AV_CODEC_ID_HEVC) par->codec_tag = MKTAG('h', 'v', 'c', '1');
  PictureSize(codec, track, par->width, par->height);
  par->extradata = static_cast<uint8_t*>(
      av_mallocz(track.parameterSets.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  if (!par->extradata) return Failed(MuxFailure::kLibrary, "out of memory", AVERROR(ENOMEM));
  std::copy(track.parameterSets.begin(), track.parameterSets.end(), par->extradata);
  par->extradata_size = static_cast<int>(track.parameterSets.size());

  AVDictionary* options = nullptr;
  if (fragmented_) {
    // Fragments only where CutFragment says; the index up front is empty, so
    // every fragment written stands on its own.
    av_dict_set(&options, "movflags", "frag_custom+empty_moov+default_base_moof", 0);
  }
  result = avformat_write_header(format_, &options);
  av_dict_free(&options);
  if (result < 0 || outputErrno_) return Checked("cannot write the MP4 header", result);
  avio_flush(io_);
  if (!Checked("cannot write the MP4 header", 0).Ok()) return failure_;
  begun_ = true;
  completeBytes_ = output_.Position();
  return failure_;
}

MuxStatus Mp4Muxer::Write(const uint8_t* data, size_t size, int64_t ptsMs, int64_t dtsMs,
                          int64_t durationMs, bool key) {
  if (!failure_.Ok()) return failure_;
  if (!begun_) return Failed(MuxFailure::kLibrary, "muxer not begun", 0);
  // Zero bytes after the last unit belong to the byte stream (the start of
  // the next start code), not to the picture; MP4 leaves them out.
  while (size > 0 && data[size - 1] == 0) --size;
  AVPacket* packet = av_packet_alloc();
  if (!packet) return Failed(MuxFailure::kLibrary, "out of memory", AVERROR(ENOMEM));
  // The muxer reads the bytes during the call only (it converts them to
  // length-prefixed units): no copy.
  packet->data = const_cast<uint8_t*>(data);
  packet->size = static_cast<int>(size);
  packet->pts = ptsMs;
  packet->dts = dtsMs;
  packet->duration = durationMs;
  packet->stream_index = 0;
  if (key) packet->flags |= AV_PKT_FLAG_KEY;
  av_packet_rescale_ts(packet, kMillisecond, format_->streams[0]->time_base);
  const int result = av_write_frame(format_, packet);
  av_packet_free(&packet);
  pending_ = true;
  return Checked("cannot write a video packet", result);
}

MuxStatus Mp4Muxer::CutFragment() {
  if (!failure_.Ok()) return failure_;
  if (!begun_ || !fragmented_ || !pending_) return failure_;
  const int result = av_write_frame(format_, nullptr);
  avio_flush(io_);
  pending_ = false;
  if (!Checked("cannot write a fragment", result).Ok()) return failure_;
  completeBytes_ = output_.Position();
  return failure_;
}

MuxStatus Mp4Muxer::End() {
  if (!failure_.Ok()) return failure_;
  if (!begun_) return Failed(MuxFailure::kLibrary, "muxer not begun", 0);
  const int result = av_write_trailer(format_);
  avio_flush(io_);
  begun_ = false;
  if (!Checked("cannot finish the MP4 file", result).Ok()) return failure_;
  completeBytes_ = output_.Position();
  return failure_;
}

}  // namespace tolvik
