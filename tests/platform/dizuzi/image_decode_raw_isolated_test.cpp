// RAW work in a child process: a DNG decoded in a child equals the one
// decoded in the process; a fault or a hang of the child gives no result
// and a log line, a plain refusal gives no result and no line.

#include "platform/dizuzi/image_decode_raw_isolated.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "examples/dng_writer.h"
#include "platform/dizuzi/image_decode_raw.h"
#include "platform/dizuzi/image_source.h"
#include "tests/platform/dizuzi/raw_test_files.h"

namespace {

std::vector<unsigned char> gradientDNG() {
  dng_writer::Picture p;
  p.width = 40;
  p.height = 24;
  p.orientation = 6;
  p.asShotNeutral[0] = 0.6f;
  const float cm[9] = {1.1f, -0.2f, -0.1f, -0.3f, 1.2f, 0.1f, 0.0f, -0.1f, 0.9f};
  std::copy(cm, cm + 9, p.colorMatrix);
  dng_writer::paint(&p, [](uint32_t x, uint32_t y, double* rgb) {
    rgb[0] = 0.1 + 0.02 * x;
    rgb[1] = 0.2 + 0.02 * y;
    rgb[2] = 0.3;
  });
  return dng_writer::write(p);
}

// The child starts a new OpenMP team even after this process ran one (an
// in-process decode first), and its results equal the in-process ones (a
// draft reads the photosites LibRaw unpacked there, the file's bytes here).
TEST(RawIsolated, DNGDecodedInAChildEqualsTheInProcessOne) {
  const std::vector<unsigned char> b = gradientDNG();
  for (int factor : {1, 2, 4, 8}) {
    dx::RawRequest request;
    request.factor = factor;
    request.hasNeutral = true;
    request.neutral[0] = 0.6;
    dx::RawPixels here, there;
    ASSERT_TRUE(dx::decodeRaw(b.data(), b.size(), request, &here)) << factor;
    ASSERT_TRUE(dx::decodeRawIsolated(b.data(), b.size(), request, &there)) << factor;
    EXPECT_EQ(there.width, here.width) << factor;
    EXPECT_EQ(there.height, here.height) << factor;
    EXPECT_TRUE(there.rgba == here.rgba) << factor;
  }
  dx::RawInfo here, there;
  ASSERT_TRUE(dx::probeRaw(b.data(), b.size(), &here));
  ASSERT_TRUE(dx::probeRawIsolated(b.data(), b.size(), &there));
  EXPECT_EQ(there.width, here.width);
  EXPECT_EQ(there.height, here.height);
  EXPECT_EQ(there.orientation, 6);
  EXPECT_EQ(there.hasWhite, here.hasWhite);
  EXPECT_EQ(there.wx, here.wx);
  EXPECT_EQ(there.wy, here.wy);
}

// A container of another structure around a TIFF whose CFA pattern faults
// the system LibRaw: the fault ends only the child.
TEST(RawIsolated, AFaultInAnotherContainerEndsOnlyTheChild) {
  const std::vector<unsigned char> tiff = raw_test_files::dngWith36EntryPattern(33422);
  // The maker container: its mark, and at byte 100 the offset of its TIFF.
  std::vector<unsigned char> file(256, 0);
  std::memcpy(file.data(), "FUJIFILM", 8);
  file[102] = 1;  // 256, big-endian
  file.insert(file.end(), tiff.begin(), tiff.end());
  testing::internal::CaptureStderr();
  Ref<MRData> data = MRData::dataWithBytes(file.data(), file.size());
  Ref<DXImageSource> source = DXImageSourceCreateWithData(data.get(), nullptr);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(source);
  EXPECT_NE(log.find("RAW image source: the RAW probe ended by signal"), std::string::npos) << log;
}

TEST(RawIsolated, RefusalsAndHangsGiveNothing) {
  std::vector<unsigned char> noise(4096);
  uint32_t x = 12345;
  for (auto& b : noise) b = static_cast<unsigned char>((x = x * 1664525u + 1013904223u) >> 24);
  const std::vector<unsigned char> dng = gradientDNG();
  const struct {
    const char* name;
    const std::vector<unsigned char>* bytes;
    double timeout;
    const char* log;
  } kCases[] = {
      {"no RAW file", &noise, 20, nullptr},
      {"too slow", &dng, 1e-3, "RAW image source: the RAW probe ran longer than 0.001 s in its child process"},
  };
  for (const auto& c : kCases) {
    dx::RawInfo info;
    info.width = 7;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(dx::probeRawIsolated(c.bytes->data(), c.bytes->size(), &info, c.timeout)) << c.name;
    const std::string log = testing::internal::GetCapturedStderr();
    if (c.log) {
      EXPECT_NE(log.find(c.log), std::string::npos) << c.name << ": " << log;
    } else {
      EXPECT_EQ(log, "") << c.name;
    }
    EXPECT_EQ(info.width, 7u) << c.name;
  }
}

}  // namespace
