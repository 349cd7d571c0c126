// Test helpers: short H.264 clips made with the ffmpeg command line in a
// temporary folder, and the files read back.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/md5.h>
#include <libavutil/mem.h>
}

#include <cmath>
#include <cstdint>

#include "media/yuv_picture.h"

namespace tolvik::testing {

inline bool HaveFfmpeg() {
  return std::system("ffmpeg -hide_banner -version >/dev/null 2>&1") == 0;
}

// A fresh temporary folder, removed with the object.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tolvik-media-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data())) path_ = buffer.data();
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Makes a raw Annex B clip of `frames` test-pattern pictures without B-frames.
inline bool MakeClip(const std::string& path, int width, int height, int frames,
                     const std::string& extra = "") {
  const std::string command =
      "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=" + std::to_string(width) +
      "x" + std::to_string(height) + ":rate=25 -frames:v " + std::to_string(frames) +
      " -c:v libx264 -bf 0 -g 12 -pix_fmt yuv420p " + extra + " -f h264 '" + path + "'";
  return std::system(command.c_str()) == 0;
}

inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a command and returns its standard output.
inline std::string CommandOutput(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  size_t count;
  while ((count = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, count);
  pclose(pipe);
  return output;
}

// The MD5 of a decoded 4:2:0 picture's visible bytes, as ffmpeg's framemd5
// computes it for an even-sized yuv420p picture.
inline std::string PictureMd5(const YuvPicture& picture) {
  AVMD5* md5 = av_md5_alloc();
  av_md5_init(md5);
  for (int row = 0; row < picture.height; ++row) {
    av_md5_update(md5, picture.y + static_cast<size_t>(row) * picture.yStride, picture.width);
  }
  for (const uint8_t* plane : {picture.u, picture.v}) {
    for (int row = 0; row < picture.height / 2; ++row) {
      av_md5_update(md5, plane + static_cast<size_t>(row) * picture.uvStride, picture.width / 2);
    }
  }
  uint8_t digest[16];
  av_md5_final(md5, digest);
  av_free(md5);
  char text[33];
  for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
  return text;
}

// The per-picture checksums of ffmpeg's own decode of a clip, in display order.
inline std::vector<std::string> ReferenceMd5(const std::string& clip) {
  std::vector<std::string> sums;
  std::istringstream lines(CommandOutput("ffmpeg -hide_banner -loglevel error -i '" + clip +
                                         "' -fps_mode passthrough -f framemd5 -"));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t comma = line.rfind(',');
    if (comma == std::string::npos) continue;
    std::string sum = line.substr(comma + 1);
    sum.erase(0, sum.find_first_not_of(' '));
    sums.push_back(sum);
  }
  return sums;
}

// A raw stream (Annex B H.264 or H.265, or concatenated JPEG pictures) cut
// into access units by libavcodec's parser for the codec.
inline std::vector<std::vector<uint8_t>> ParseUnits(AVCodecID codec,
                                                    const std::vector<uint8_t>& bytes) {
  std::vector<std::vector<uint8_t>> units;
  AVCodecParserContext* parser = av_parser_init(codec);
  AVCodecContext* context = avcodec_alloc_context3(nullptr);
  if (!parser || !context) return units;
  const uint8_t* data = bytes.data();
  int left = static_cast<int>(bytes.size());
  for (bool flushing = false;;) {
    uint8_t* out = nullptr;
    int outSize = 0;
    const int used = av_parser_parse2(parser, context, &out, &outSize, flushing ? nullptr : data,
                                      flushing ? 0 : left, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    if (outSize > 0) units.emplace_back(out, out + outSize);
    if (flushing) {
      if (outSize == 0) break;
      continue;
    }
    data += used;
    left -= used;
    if (left <= 0) flushing = true;
  }
  av_parser_close(parser);
  avcodec_free_context(&context);
  return units;
}

// ffmpeg's own decode of a file to RGB565, one vector of width x height
// pixels per picture. inputOptions go before -i (a raw format, say); filter,
// when given, converts the decoded pictures (the colour rule of the scaler).
inline std::vector<std::vector<uint16_t>> ReferenceRgb565(const std::string& file,
                                                          const std::string& inputOptions,
                                                          int width, int height,
                                                          const std::string& filter = "") {
  const std::string bytes = CommandOutput(
      "ffmpeg -hide_banner -loglevel error " + inputOptions + " -i '" + file +
      "' -fps_mode passthrough " + (filter.empty() ? "" : "-vf '" + filter + "' ") +
      "-f rawvideo -pix_fmt rgb565le -");
  const size_t pictureBytes = static_cast<size_t>(width) * height * 2;
  std::vector<std::vector<uint16_t>> pictures;
  for (size_t at = 0; pictureBytes > 0 && at + pictureBytes <= bytes.size(); at += pictureBytes) {
    std::vector<uint16_t> picture(static_cast<size_t>(width) * height);
    std::memcpy(picture.data(), bytes.data() + at, pictureBytes);
    pictures.push_back(std::move(picture));
  }
  return pictures;
}

// The mean difference of two RGB565 pictures over their three channels, in
// 8-bit levels.
inline double MeanRgb565Difference(const uint16_t* a, const uint16_t* b, size_t pixels) {
  if (pixels == 0) return 0;
  double sum = 0;
  for (size_t i = 0; i < pixels; ++i) {
    sum += std::abs(((a[i] >> 11) & 31) - ((b[i] >> 11) & 31)) * 255.0 / 31;
    sum += std::abs(((a[i] >> 5) & 63) - ((b[i] >> 5) & 63)) * 255.0 / 63;
    sum += std::abs((a[i] & 31) - (b[i] & 31)) * 255.0 / 31;
  }
  return sum / (3.0 * pixels);
}

}  // namespace tolvik::testing
