/*
 * Implements the reference-counted frame buffers: allocation with the decoder's input padding,
 * filling with zeroed padding, and the writability check that tells when a buffer may be refilled.
 */
#include "media/media_frame.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
}

namespace tolvik {

void BufferUnref::operator()(AVBufferRef* buffer) const { av_buffer_unref(&buffer); }

UnitBuffer AllocateUnitBuffer(int32_t capacity) {
  if (capacity < 0) return nullptr;
  return UnitBuffer(av_buffer_alloc(static_cast<size_t>(capacity) + AV_INPUT_BUFFER_PADDING_SIZE));
}

int32_t FramePaddingSize() { return AV_INPUT_BUFFER_PADDING_SIZE; }

const uint8_t* MediaFrame::Data() const { return buffer ? buffer->data : nullptr; }

void MediaFrame::Fill(const uint8_t* data, int32_t bytes) {
  length = bytes;
  if (!buffer) return;
  if (bytes > 0) std::memcpy(buffer->data, data, static_cast<size_t>(bytes));
  // The padding after the payload is zeroed on every fill, even an empty one; without a buffer,
  // only the length is recorded.
  std::memset(buffer->data + bytes, 0, AV_INPUT_BUFFER_PADDING_SIZE);
}

bool MediaFrame::Reusable() const { return buffer && av_buffer_is_writable(buffer.get()); }

}  // namespace tolvik
