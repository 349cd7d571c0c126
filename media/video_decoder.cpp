#include "media/video_decoder.h"

#include <exception>

#include "shell/diagnostic_log.h"

namespace tolvik {

CVideoDecoder::~CVideoDecoder() { Close(); }

void CVideoDecoder::Close() {
  // The converter tables are shared with the other streams' decoders and
  // stay built.
  if (opened_) session_.Close();
  converter_ = nullptr;
  opened_ = false;
  hasPicture_ = false;
  otherFormat_ = false;
  picture_ = YuvPicture();
}

void CVideoDecoder::SetCodec(VideoCodec codec) {
  if (codec == codec_) return;
  codec_ = codec;
  CloseForNewStream();
}

void CVideoDecoder::CloseForNewStream() {
  Close();
  parameterSets_.Clear();
  pictureWidth_ = 0;
  pictureHeight_ = 0;
}

void CVideoDecoder::Fail() {
  GetLog().LogWrite(kLogError, " CVideoDecoder::Decode Exception ! ");
  Close();
}

void CVideoDecoder::CheckPictureSize(int width, int height) {
  if (width != pictureWidth_ || height != pictureHeight_) {
    pictureWidth_ = width;
    pictureHeight_ = height;
    ++geometryChanges_;
  }
}

int CVideoDecoder::DecodeStep(const uint8_t* data, int length, bool decodeOnly,
                              AVBufferRef* padded) {
  hasPicture_ = false;
  otherFormat_ = false;
  picture_ = YuvPicture();
  if (!data || length <= 0) return 1;
  // Parameter sets are kept for H.264 only; the other codecs' streams repeat
  // theirs with every key frame (H.265) or need none (MJPEG).
  const bool carriesSlice = codec_ == VideoCodec::kH264
                                ? parameterSets_.Remember(data, static_cast<size_t>(length))
                                : true;
  if (!opened_) {
    converter_ = SelectConverter(16, 0);
    if (!session_.Open(codec_, threads_, frameThreads_)) {
      LogLine line;
      GetLog().LogWrite(kLogError, line.Append(" CVideoDecoder::Decode open failed ").Text());
      converter_ = nullptr;
      return 0;
    }
    opened_ = true;
    ++geometryChanges_;
    // A stream whose parameter sets came in an earlier unit would otherwise
    // never decode again after a reopen.
    const std::vector<uint8_t>& sets = parameterSets_.Bytes();
    if (!sets.empty()) session_.Prime(sets.data(), static_cast<int>(sets.size()));
  }
  const int got = session_.DecodeFrame(data, length, padded);
  // The library rejects a unit without a slice; that is a unit without a
  // picture, not a fault. Frame threads report a unit's error with a later
  // unit, so there an error says nothing about this unit: the picture the
  // caller waits for is then missing and it decides.
  if (session_.Failed() < 0 && carriesSlice && !frameThreads_) {
    Fail();
    return 0;
  }
  if (decodeOnly || !got) return 1;
  TakePicture();
  return 1;
}

void CVideoDecoder::TakePicture() {
  const int width = session_.Width();
  const int height = session_.Height();
  CheckPictureSize(width, height);
  YuvPicture picture = session_.Picture();
  const bool otherFormat = !picture.IsValid() && session_.CanConvert();
  if (!picture.IsValid() && !otherFormat) {
    if (session_.PixelFormat() != refusedFormat_) {
      refusedFormat_ = session_.PixelFormat();
      LogLine line;
      line.Append("CVideoDecoder unsupported picture format ").Append(refusedFormat_);
      GetLog().LogWrite(kLogWarning, line.Text());
    }
    return;
  }
  if (static_cast<int64_t>(width) * height > kMaxPicturePixels || width > 4096 || height > 4096) {
    if (width != refusedWidth_ || height != refusedHeight_) {
      refusedWidth_ = width;
      refusedHeight_ = height;
      LogLine line;
      line.Append("CVideoDecoder picture too large: ").Append(width).Append("x").Append(height);
      GetLog().LogWrite(kLogWarning, line.Text());
    }
    return;
  }
  picture_ = picture;
  otherFormat_ = otherFormat;
  pictureUnitsBack_ = session_.PictureUnitsBack();
  hasPicture_ = true;
}

int CVideoDecoder::DrainPicture() {
  hasPicture_ = false;
  otherFormat_ = false;
  picture_ = YuvPicture();
  if (!opened_) return 0;
  if (session_.Drain()) TakePicture();
  return 1;
}

int CVideoDecoder::DecodePicture(const uint8_t* data, int length, AVBufferRef* padded) {
  try {
    return DecodeStep(data, length, false, padded);
  } catch (...) {
    Fail();
    return 0;
  }
}

int CVideoDecoder::DecodeOnly(const uint8_t* data, int length, AVBufferRef* padded) {
  try {
    return DecodeStep(data, length, true, padded);
  } catch (...) {
    Fail();
    return 0;
  }
}

bool CVideoDecoder::ConvertPicture(Rgb565Image& output) {
  if (!hasPicture_ || (!converter_ && !otherFormat_)) return false;
  if (output.Width() != picture_.width || output.Height() != picture_.height) {
    output.Resize(picture_.width, picture_.height);
  }
  if (otherFormat_) return session_.ConvertToRgb565(output.Data(), picture_.width * 2);
  converter_(output.Data(), picture_.y, picture_.u, picture_.v, picture_.width, picture_.height,
             picture_.width * 2, picture_.yStride, picture_.uvStride);
  return true;
}

int CVideoDecoder::Decode(const uint8_t* data, Rgb565Image* output, int length) {
  try {
    const int result = DecodeStep(data, length, output == nullptr, nullptr);
    if (result && output) ConvertPicture(*output);
    return result;
  } catch (...) {
    Fail();
    return 0;
  }
}

}  // namespace tolvik
