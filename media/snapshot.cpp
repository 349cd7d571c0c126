/*
 * Turns a packed RGB565 picture into 8-bit RGB, compresses it to JPEG and writes it to a file
 * named after a local time stamp, creating the folder first. TakeSnapshot supplies the application
 * folder and the current time, TakeSnapshotAt adds "/photo" and keeps only the path, and
 * WriteSnapshot does the work, returning the path or a failure kind with its errno. Folder and
 * file failures go through Failed, which writes one error line to the log.
 */
#include "media/snapshot.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <vector>

#include "media/jpeg_compressor.h"
#include "platform/app_folder.h"
#include "shell/diagnostic_log.h"

namespace tolvik {

void Rgb565ToRgb24(const uint16_t* src, uint8_t* dst, int width, int height, bool redFirst,
                   bool bottomUp) {
  if (!src || !dst || width <= 0 || height <= 0) return;
  for (int y = 0; y < height; ++y) {
    const uint16_t* in = src + static_cast<size_t>(y) * width;
    // With bottomUp, source row y lands in output row height-1-y, so the first source row ends up
    // last.
    const int outRow = bottomUp ? height - 1 - y : y;
    uint8_t* out = dst + static_cast<size_t>(outRow) * width * 3;
    for (int x = 0; x < width; ++x) {
      const uint16_t p = in[x];
      // Each field is scaled to 0..255 and truncated, for example 5-bit 16 gives 16*255/31 = 131
      // and 6-bit 32 gives 32*255/63 = 129.
      const uint8_t r = static_cast<uint8_t>(((p >> 11) & 31) * 255 / 31);
      const uint8_t g = static_cast<uint8_t>(((p >> 5) & 63) * 255 / 63);
      const uint8_t b = static_cast<uint8_t>((p & 31) * 255 / 31);
      out[0] = redFirst ? r : b;
      out[1] = g;
      out[2] = redFirst ? b : r;
      out += 3;
    }
  }
}

SnapshotTime CurrentSnapshotTime() {
  timespec now{};
  // Milliseconds come from the nanoseconds, truncated: 123456789 ns gives 123.
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  SnapshotTime time;
  // tm counts years from 1900 and months from 0, so both are shifted to calendar numbers.
  time.year = local.tm_year + 1900;
  time.month = local.tm_mon + 1;
  time.day = local.tm_mday;
  time.hour = local.tm_hour;
  time.minute = local.tm_min;
  time.second = local.tm_sec;
  time.millisecond = static_cast<int>(now.tv_nsec / 1000000);
  return time;
}

namespace {
std::string SnapshotBaseName(const SnapshotTime& time) {
  char name[96];
  // "%2d" only sets a minimum width of two, so a four-digit year is unchanged, and no other field
  // is padded, giving names such as 2010-7-23-5-23-20-123.jpg.
  std::snprintf(name, sizeof(name), "%2d-%d-%d-%d-%d-%d-%d.jpg", time.year, time.month, time.day,
                time.hour, time.minute, time.second, time.millisecond);
  return name;
}

SnapshotResult Failed(SnapshotFailure failure, int error, const char* what,
                      const std::string& path) {
  // Every caller returns this result, so a failure always comes with an empty path.
  LogLine line(1024);
  GetLog().LogWrite(kLogError, line.Append("TakeSnapshot cannot ").Append(what).Append(" ")
                                   .Append(path).Text());
  return SnapshotResult{{}, failure, error};
}
}  // namespace

std::string SnapshotFileName(const std::string& appFolder, const SnapshotTime& time) {
  return appFolder + "/photo/" + SnapshotBaseName(time);
}

SnapshotResult WriteSnapshot(const uint16_t* picture, int width, int height,
                             const std::string& folder, const SnapshotTime& time) {
  // mkdir makes only the last folder, so a missing parent fails with ENOENT. EEXIST is accepted,
  // which reuses an existing folder; if a plain file has that name, fopen below fails with ENOTDIR
  // instead.
  if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
    return Failed(SnapshotFailure::kCannotCreateFolder, errno, "create folder", folder);
  }
  // The picture is checked only after the folder exists, and this failure is not logged.
  if (!picture || width <= 0 || height <= 0) return SnapshotResult{{}, SnapshotFailure::kNoPicture, 0};
  const std::string path = folder + "/" + SnapshotBaseName(time);
  size_t size = 0;
  // The JPEG buffer starts at the raw RGB size. CompressJpeg takes the vector by reference and
  // reports the stream length in size. The 1 selects three-byte colour input.
  const size_t bytes = static_cast<size_t>(width) * height * 3;
  std::vector<uint8_t> rgb(bytes, 0);
  Rgb565ToRgb24(picture, rgb.data(), width, height, true, false);
  std::vector<uint8_t> jpeg(bytes, 0);
  CompressJpeg(rgb.data(), jpeg, size, width, height, 1, kSnapshotQuality);
  // "w+b" truncates an existing file, so a second snapshot taken in the same millisecond replaces
  // the first.
  FILE* file = std::fopen(path.c_str(), "w+b");
  if (!file) return Failed(SnapshotFailure::kCannotWriteFile, errno, "create file", path);
  const size_t written = size ? std::fwrite(jpeg.data(), 1, size, file) : 0;
  // errno is read right after fwrite, before fclose can overwrite it.
  const int writeError = written != size ? errno : 0;
  const bool closed = std::fclose(file) == 0;
  if (written != size || !closed) {
    // The write's errno is preferred; the close's errno is used only when the write itself
    // succeeded.
    const int error = writeError ? writeError : errno;
    std::remove(path.c_str());  // no half-written picture is left behind
    return Failed(SnapshotFailure::kCannotWriteFile, error, "write file", path);
  }
  return SnapshotResult{path, SnapshotFailure::kNone, 0};
}

std::string TakeSnapshotAt(const uint16_t* picture, int width, int height,
                           const std::string& appFolder, const SnapshotTime& time) {
  // The failure kind and errno are dropped here; callers see only an empty path.
  return WriteSnapshot(picture, width, height, appFolder + "/photo", time).path;
}

std::string TakeSnapshot(const uint16_t* picture, int width, int height) {
  return TakeSnapshotAt(picture, width, height, GetAppFolder(), CurrentSnapshotTime());
}

}  // namespace tolvik
