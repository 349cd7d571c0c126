// Snapshots: the decoded picture stored as a JPEG file (quality 80) in the
// "photo" folder of the application folder.
#pragma once

#include <cstdint>
#include <string>

namespace tolvik {

// Expands RGB565 to 8 bits per channel (x * 255 / max, truncated): three
// bytes R, G, B per pixel when redFirst, else B, G, R; rows in the source's
// order unless bottomUp.
void Rgb565ToRgb24(const uint16_t* src, uint8_t* dst, int width, int height, bool redFirst,
                   bool bottomUp);

struct SnapshotTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

// The current local time with milliseconds.
SnapshotTime CurrentSnapshotTime();

// "<folder>/photo/<year>-<month>-<day>-<hour>-<minute>-<second>-<ms>.jpg"
// without zero padding.
std::string SnapshotFileName(const std::string& appFolder, const SnapshotTime& time);

// Stores a packed RGB565 picture as photo/<time>.jpg under the application
// folder; returns the file's path, or an empty text when the folder or the
// file could not be created (a log line says which).
std::string TakeSnapshot(const uint16_t* picture, int width, int height);

// The same with the folder and time given.
std::string TakeSnapshotAt(const uint16_t* picture, int width, int height,
                           const std::string& appFolder, const SnapshotTime& time);

// Why a snapshot was not stored.
enum class SnapshotFailure { kNone, kNoPicture, kCannotCreateFolder, kCannotWriteFile };

struct SnapshotResult {
  std::string path;  // the stored file; empty on failure
  SnapshotFailure failure = SnapshotFailure::kNone;
  int error = 0;  // errno of a folder or file failure
};

// Stores a packed RGB565 picture as <folder>/<time>.jpg (the name as above),
// creating the folder (not its parents) when it is missing. A failure leaves
// no file and one log line.
SnapshotResult WriteSnapshot(const uint16_t* picture, int width, int height,
                             const std::string& folder, const SnapshotTime& time);

}  // namespace tolvik
