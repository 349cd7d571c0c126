/*
 * Unit tests for the Annex B helpers, built on a hand-made stream. Nal writes one NAL unit behind
 * a 4-byte start code, or a 3-byte one when long_start is false. Types reads back an access unit's
 * list of nal_unit_type values through FindNalUnits, so most checks compare type sequences rather
 * than raw bytes. The sample stream mixes both start code lengths and places an SEI and a second
 * slice where the split rules decide the boundaries.
 */
#include "tools/device/annexb.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace tolvik::device {
namespace {

using Bytes = std::vector<uint8_t>;

void Nal(Bytes* out, std::initializer_list<int> bytes, bool long_start = true) {
  if (long_start) out->push_back(0);
  out->insert(out->end(), {0, 0, 1});
  out->insert(out->end(), bytes.begin(), bytes.end());
}

std::vector<int> Types(const AccessUnit& unit) {
  std::vector<int> types;
  for (const NalUnit& n : FindNalUnits(unit.data.data(), unit.data.size())) types.push_back(n.type);
  return types;
}

// SPS, PPS, IDR | P (first slice), P (second slice) | SEI, P | P without SPS/PPS before an IDR
Bytes SampleStream() {
  Bytes s;
  Nal(&s, {0x67, 0x42, 0xC0, 0x1E});
  Nal(&s, {0x68, 0xCE, 0x3C, 0x80}, false);
  Nal(&s, {0x65, 0x88, 0x84, 0x21});
  Nal(&s, {0x41, 0x9A, 0x02, 0x03}, false);
  Nal(&s, {0x41, 0x40, 0x05, 0x06});  // first_mb_in_slice != 0: same picture
  Nal(&s, {0x06, 0x05, 0x01, 0x80});
  // The second byte 0x9A has its top bit set, so this slice has first_mb_in_slice 0. It still
  // stays with the SEI, because the SEI already started a new unit and reset has_slice.
  Nal(&s, {0x41, 0x9A, 0x07, 0x08});
  Nal(&s, {0x65, 0x88, 0x99, 0x11});  // IDR without parameter sets
  return s;
}

TEST(AnnexB, SplitsAccessUnitsAtPictureBoundaries) {
  const Bytes s = SampleStream();
  const auto units = SplitAccessUnits(s.data(), s.size());
  // The stream splits into four units: SPS, PPS, IDR; the two P slices, since 0x40 lacks the top
  // bit; the SEI with its P slice; and the last IDR.
  ASSERT_EQ(units.size(), 4u);
  EXPECT_EQ(Types(units[0]), (std::vector<int>{7, 8, 5}));
  EXPECT_TRUE(units[0].key);
  EXPECT_EQ(Types(units[1]), (std::vector<int>{1, 1}));
  EXPECT_FALSE(units[1].key);
  EXPECT_EQ(Types(units[2]), (std::vector<int>{6, 1}));
  EXPECT_EQ(Types(units[3]), (std::vector<int>{5}));
  EXPECT_TRUE(units[3].key);
  // NAL bytes survive unchanged.
  const auto nals = FindNalUnits(units[1].data.data(), units[1].data.size());
  // These offsets come from the copied unit, whose start codes are always 4 bytes long, so payload
  // to end is exactly the original header and body.
  EXPECT_EQ(Bytes(units[1].data.begin() + nals[1].payload, units[1].data.begin() + nals[1].end),
            (Bytes{0x41, 0x40, 0x05, 0x06}));
}

TEST(AnnexB, KeyFramesGetTheLatestParameterSets) {
  const Bytes s = SampleStream();
  auto units = SplitAccessUnits(s.data(), s.size());
  ParameterSetKeeper keeper;
  for (AccessUnit& u : units) keeper.Apply(&u);
  EXPECT_EQ(Types(units[0]), (std::vector<int>{7, 8, 5}));
  EXPECT_EQ(Types(units[1]), (std::vector<int>{1, 1}));
  // The last IDR gains the SPS and PPS stored from the first unit, while the non-key unit 1 keeps
  // its two slices unchanged.
  EXPECT_EQ(Types(units[3]), (std::vector<int>{7, 8, 5}));
}

TEST(AnnexB, FileLoadingStartsAtTheFirstKeyFrame) {
  Bytes s;
  // This leading P slice forms a unit of its own once the SPS arrives. The split gives five units,
  // and the loader keeps the four from the first IDR on.
  Nal(&s, {0x41, 0x9A, 0x01, 0x02});  // a P frame before any key frame is dropped
  const Bytes rest = SampleStream();
  s.insert(s.end(), rest.begin(), rest.end());
  const std::string path = ::testing::TempDir() + "/annexb_test.h264";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(s.data()), static_cast<std::streamsize>(s.size()));
  std::string error;
  const auto units = LoadAnnexBFile(path, &error);
  ASSERT_EQ(units.size(), 4u) << error;
  EXPECT_TRUE(units.front().key);
  std::remove(path.c_str());

  // The file was just removed, so this checks the open error. The next file holds only a P slice,
  // which checks the no-key-frame error.
  EXPECT_TRUE(LoadAnnexBFile(path, &error).empty());
  EXPECT_NE(error.find("cannot open"), std::string::npos);

  Bytes no_key;
  Nal(&no_key, {0x41, 0x9A, 0x01, 0x02});
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(no_key.data()),
             static_cast<std::streamsize>(no_key.size()));
  EXPECT_TRUE(LoadAnnexBFile(path, &error).empty());
  EXPECT_NE(error.find("no H.264 key frame"), std::string::npos);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace tolvik::device
