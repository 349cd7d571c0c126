/*
 * Compresses raw RGB or greyscale rows into a JPEG stream held in the caller's vector, using
 * libjpeg with an in-memory destination and an error handler that jumps back instead of ending the
 * process. CompressJpeg prepares the state and calls CompressRows, which installs the handlers,
 * sets the return point and feeds one scanline at a time. The destination callbacks copy each
 * filled 4096-byte working buffer into the vector at the running size. The vector may end up
 * longer than the stream, so it is trimmed afterwards.
 */
#include "media/jpeg_compressor.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

extern "C" {
#include <jpeglib.h>
#include <jerror.h>
}

namespace tolvik {
namespace {

// EmptyOutputBuffer appends exactly this many bytes each time it is called.
constexpr size_t kWorkingBufferSize = 4096;

// standard must stay the first member: ErrorExit casts the library's err pointer, which points at
// standard, back to the whole struct.
struct ErrorManager {
  jpeg_error_mgr standard;
  std::jmp_buf returnPoint;
};

// A destination that collects the stream in a working buffer from the image
// pool and appends it to the caller's vector, keeping a running total.
struct MemoryDestination {
  // manager must stay the first member, because info->dest points at it and every callback casts
  // it back to MemoryDestination.
  jpeg_destination_mgr manager;
  std::vector<uint8_t>* output;
  size_t* size;
  JOCTET* working;
  bool failed;
};

void ErrorExit(j_common_ptr info) {
  auto* errors = reinterpret_cast<ErrorManager*>(info->err);
  // Jumps back to the setjmp in CompressRows, which destroys the compressor and returns 0;
  // error_exit must not return to the library.
  std::longjmp(errors->returnPoint, 1);
}

// Drops the library's messages instead of printing them.
void SilentMessage(j_common_ptr) {}

// Appends count bytes; false when the vector cannot grow.
bool Append(MemoryDestination* dest, size_t count) {
  if (count == 0) return true;
  size_t total = *dest->size;
  try {
    // The vector grows only when it is too short, so a vector reused from an earlier call keeps
    // its bytes past *size until CompressJpeg trims them.
    if (dest->output->size() < total + count) dest->output->resize(total + count);
  } catch (...) {
    return false;
  }
  std::memcpy(dest->output->data() + total, dest->working, count);
  *dest->size = total + count;
  return true;
}

void InitDestination(j_compress_ptr info) {
  auto* dest = reinterpret_cast<MemoryDestination*>(info->dest);
  dest->working = static_cast<JOCTET*>((*info->mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE, kWorkingBufferSize * sizeof(JOCTET)));
  dest->manager.next_output_byte = dest->working;
  dest->manager.free_in_buffer = kWorkingBufferSize;
}

boolean EmptyOutputBuffer(j_compress_ptr info) {
  auto* dest = reinterpret_cast<MemoryDestination*>(info->dest);
  // The library calls this only when the whole working buffer is full, so all kWorkingBufferSize
  // bytes belong to the stream.
  if (!Append(dest, kWorkingBufferSize)) {
    dest->failed = true;
    ERREXIT(info, JERR_OUT_OF_MEMORY);
  }
  dest->manager.next_output_byte = dest->working;
  dest->manager.free_in_buffer = kWorkingBufferSize;
  return TRUE;
}

void TermDestination(j_compress_ptr info) {
  auto* dest = reinterpret_cast<MemoryDestination*>(info->dest);
  // Flushes the partly filled buffer: with 1000 bytes still free, 4096 - 1000 = 3096 bytes are
  // appended.
  if (!Append(dest, kWorkingBufferSize - dest->manager.free_in_buffer)) {
    dest->failed = true;
    ERREXIT(info, JERR_OUT_OF_MEMORY);
  }
}

// Kept free of objects with destructors, because a library error returns
// here by a non-local jump.
int CompressRows(jpeg_compress_struct* info, ErrorManager* errors, MemoryDestination* dest,
                 const uint8_t* pixels, uint8_t* greyRow, int width, int height, int colour,
                 int quality) {
  info->err = jpeg_std_error(&errors->standard);
  errors->standard.error_exit = ErrorExit;
  errors->standard.output_message = SilentMessage;
  // A nonzero return means ErrorExit jumped here; size keeps the bytes appended up to that point.
  if (setjmp(errors->returnPoint)) {
    jpeg_destroy_compress(info);
    return 0;
  }
  jpeg_create_compress(info);
  dest->manager.init_destination = InitDestination;
  dest->manager.empty_output_buffer = EmptyOutputBuffer;
  dest->manager.term_destination = TermDestination;
  info->dest = &dest->manager;
  info->image_width = static_cast<JDIMENSION>(width);
  info->image_height = static_cast<JDIMENSION>(height);
  info->input_components = colour ? 3 : 1;
  info->in_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(info);
  jpeg_set_quality(info, quality, TRUE);
  jpeg_start_compress(info, TRUE);
  const size_t rowBytes = static_cast<size_t>(width) * (colour ? 3 : 1);
  while (info->next_scanline < info->image_height) {
    const uint8_t* source = pixels + static_cast<size_t>(info->next_scanline) * rowBytes;
    JSAMPROW row;
    if (colour) {
      // Colour rows are handed to the library straight from the caller's pixels; greyscale rows
      // are copied into the scratch row first.
      row = const_cast<JSAMPROW>(source);
    } else {
      std::memcpy(greyRow, source, rowBytes);
      row = greyRow;
    }
    jpeg_write_scanlines(info, &row, 1);
  }
  jpeg_finish_compress(info);
  jpeg_destroy_compress(info);
  return 1;
}

}  // namespace

int CompressJpeg(const uint8_t* pixels, std::vector<uint8_t>& output, size_t& size, int width,
                 int height, int colour, int quality) {
  // Reset first, so an early return or a failure before any output reports 0 bytes.
  size = 0;
  if (!pixels || width <= 0 || height <= 0) return 0;
  std::vector<uint8_t> greyRow;
  if (!colour) greyRow.resize(static_cast<size_t>(width));
  jpeg_compress_struct info;
  std::memset(&info, 0, sizeof(info));
  ErrorManager errors;
  MemoryDestination dest{};
  dest.output = &output;
  dest.size = &size;
  const int result =
      CompressRows(&info, &errors, &dest, pixels, greyRow.data(), width, height, colour, quality);
  // Cuts off stale bytes left from a longer earlier stream, so the vector holds exactly size
  // bytes.
  if (output.size() > size) output.resize(size);
  return result;
}

}  // namespace tolvik
