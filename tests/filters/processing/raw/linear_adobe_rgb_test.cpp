// The linear Adobe RGB profile byte by byte, read back by lcms2, and the
// shared colour space made from it.

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "filters/processing/raw/linear_adobe_rgb.h"
#include "platform/dizuzi/data_provider.h"

namespace {

// Checks the bytes returned by raw_color::linearAdobeRGBProfile() three ways: as raw big-endian
// fields, as values parsed by lcms2, and as input to the colour space constructors. The byte test
// pins the layout that the other tests rely on, from the 128-byte header through the tag table to
// the tag data. The last two tests cover the space built from the profile, which has to be the
// same pointer on every thread, and the inputs that must be refused.
uint32_t be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

TEST(LinearAdobeRGB, ProfileBytes) {
  const auto& p = raw_color::linearAdobeRGBProfile();
  EXPECT_EQ(be32(&p[0]), 528u);
  EXPECT_EQ(be32(&p[8]), 0x02100000u);
  EXPECT_EQ(be32(&p[128]), 10u);
  const struct {
    size_t at;
    const char* text;
  } texts[] = {{12, "mntr"}, {16, "RGB "}, {20, "XYZ "}, {36, "acsp"}, {48, "none"}, {252, "text"},
               {304, "desc"}, {316, "Adobe RGB (1998)"}, {452, "curv"}, {468, "XYZ "}};
  for (const auto& t : texts)
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p[t.at]), strlen(t.text)), t.text) << t.at;
  // ICC numbers here are 16.16 fixed point, so 63190 / 65536 is 0.9642 and 39960 / 65536 is
  // 0.609741, the red X that lcms2 reads back below. The 17 at 312 counts the 16 characters of the
  // name plus its ending zero.
  const struct {
    size_t at;
    uint32_t value;
  } words[] = {{68, 63190}, {72, 65536}, {76, 54061}, {312, 17},   {420, 62289}, {424, 65536}, {428, 71372},
               {460, 1},    {476, 39960}, {480, 20389}, {484, 1276}, {496, 13453}, {500, 41004}, {504, 3989},
               {516, 9777}, {520, 4143},  {524, 48796}};
  for (const auto& w : words) EXPECT_EQ(be32(&p[w.at]), w.value) << w.at;
  // The curve's single entry is 8.8 fixed point: 0x0100 is a gamma of 1.0, which makes the profile
  // linear.
  EXPECT_EQ(p[464], 0x01);
  EXPECT_EQ(p[465], 0x00);
  // The three curve tags share one offset and size.
  for (size_t i = 0; i < 10; ++i) {
    const std::string s(reinterpret_cast<const char*>(&p[132 + 12 * i]), 4);
    // A table entry is 12 bytes: signature, offset, size. A capital T as second letter picks out
    // rTRC, gTRC and bTRC.
    if (s[1] == 'T') {
      EXPECT_EQ(be32(&p[136 + 12 * i]), 452u) << s;
      EXPECT_EQ(be32(&p[140 + 12 * i]), 14u) << s;
    }
  }
  // Padding between tags, and the text's last byte, are zero.
  for (size_t at : {301u, 302u, 303u, 411u, 466u, 467u}) EXPECT_EQ(p[at], 0) << at;
}

TEST(LinearAdobeRGB, LcmsReadsTheProfile) {
  const auto& p = raw_color::linearAdobeRGBProfile();
  cmsHPROFILE h = cmsOpenProfileFromMem(p.data(), static_cast<cmsUInt32Number>(p.size()));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(cmsGetColorSpace(h), cmsSigRgbData);
  EXPECT_EQ(cmsGetDeviceClass(h), cmsSigDisplayClass);
  const struct {
    cmsTagSignature tag;
    double X, Y, Z;
  } xyz[] = {{cmsSigMediaWhitePointTag, 0.950455, 1.0, 1.089050},
             {cmsSigRedColorantTag, 0.609741, 0.311111, 0.019470},
             {cmsSigGreenColorantTag, 0.205276, 0.625671, 0.060867},
             {cmsSigBlueColorantTag, 0.149185, 0.063217, 0.744568}};
  for (const auto& c : xyz) {
    // The tag's memory belongs to the profile handle, so it is not freed here and must not be used
    // after cmsCloseProfile.
    auto* v = static_cast<cmsCIEXYZ*>(cmsReadTag(h, c.tag));
    ASSERT_NE(v, nullptr);
    EXPECT_NEAR(v->X, c.X, 1e-5);
    EXPECT_NEAR(v->Y, c.Y, 1e-5);
    EXPECT_NEAR(v->Z, c.Z, 1e-5);
  }
  for (cmsTagSignature t : {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag}) {
    auto* curve = static_cast<cmsToneCurve*>(cmsReadTag(h, t));
    ASSERT_NE(curve, nullptr);
    EXPECT_NEAR(cmsEstimateGamma(curve, 0.01), 1.0, 1e-3);
    EXPECT_NEAR(cmsEvalToneCurveFloat(curve, 0.25f), 0.25f, 1e-4);
  }
  cmsCloseProfile(h);
}

TEST(LinearAdobeRGB, SharedSpaceIsOneObject) {
  std::vector<DXColorSpace*> seen(8, nullptr);
  std::vector<std::thread> threads;
  // The vector has its full size beforehand and i is captured by value, so the threads write
  // separate elements and need no lock.
  for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = CreateLinearAdobeRGB(); });
  for (auto& t : threads) t.join();
  ASSERT_NE(seen[0], nullptr);
  for (DXColorSpace* s : seen) EXPECT_EQ(s, seen[0]);
  EXPECT_EQ(CreateLinearAdobeRGB(), seen[0]);
  EXPECT_EQ(seen[0]->componentCount(), 3u);
  EXPECT_EQ(seen[0]->model(), kDXColorSpaceModelRGB);
}

TEST(LinearAdobeRGB, ICCBasedSpaceRefusesBadInput) {
  const auto& p = raw_color::linearAdobeRGBProfile();
  Ref<DXDataProvider> good = DXDataProviderCreateWithData(nullptr, p.data(), p.size(), nullptr);
  // Long enough to hold a 128-byte header, but with zeros where the acsp signature belongs.
  const uint8_t junk[200] = {1, 2, 3};
  Ref<DXDataProvider> bad = DXDataProviderCreateWithData(nullptr, junk, sizeof junk, nullptr);
  EXPECT_TRUE(DXColorSpaceCreateICCBased(3, nullptr, good.get(), nullptr));
  // One component contradicts the profile's three RGB channels.
  EXPECT_FALSE(DXColorSpaceCreateICCBased(1, nullptr, good.get(), nullptr));
  EXPECT_FALSE(DXColorSpaceCreateICCBased(3, nullptr, bad.get(), nullptr));
  EXPECT_FALSE(DXColorSpaceCreateICCBased(3, nullptr, nullptr, nullptr));
}

}  // namespace
