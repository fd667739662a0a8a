// The painter on real GDI+: frames of a small fixture skin rendered
// offscreen and read back pixel by pixel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "file_io.h"
#include "frame_painter_win.h"
#include "log_capture.h"
#include "skin_files_win.h"
#include "skin_loader.h"
#include "test_support.h"
#include "ui_update_screen_win.h"

namespace lumora {
namespace {

const std::wstring kFixture = L"" LUMORA_PAINT_FIXTURE;

struct Rgba {
  int r, g, b, a;
};

Rgba Unpack(uint32_t pixel) {
  return {static_cast<int>(pixel >> 16 & 0xFF), static_cast<int>(pixel >> 8 & 0xFF),
          static_cast<int>(pixel & 0xFF), static_cast<int>(pixel >> 24)};
}

::testing::AssertionResult Near(uint32_t pixel, Rgba want, int tolerance = 2) {
  const Rgba got = Unpack(pixel);
  if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
      std::abs(got.b - want.b) <= tolerance && std::abs(got.a - want.a) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "pixel " << got.r << "," << got.g << "," << got.b << " alpha " << got.a << ", wanted "
         << want.r << "," << want.g << "," << want.b << " alpha " << want.a;
}

constexpr Rgba kBg{10, 20, 30, 255};
constexpr Rgba kButton{200, 100, 40, 255};
constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};
constexpr Rgba kGreen{0, 255, 0, 255};
constexpr Rgba kYellow{255, 255, 0, 255};
constexpr Rgba kClear{0, 0, 0, 0};
constexpr Rgba kBlack{0, 0, 0, 255};

// A frame of the fixture skin rendered at width x height.
class Rendered {
 public:
  Rendered(const std::string& frame, int width, int height,
           const std::function<void(UIFrame&)>& before = nullptr, const std::wstring& about = L"")
      : environment_(kFixture, width, height), width_(width) {
    frames_ = ParseSkin("<skin>" + frame + "</skin>", environment_);
    if (frames_.empty()) return;
    if (before) before(*frames_[0]);
    pixels_ = RenderFrameOffscreen(*frames_[0], width, height, about);
  }
  bool Ok() const { return !pixels_.empty(); }
  const std::vector<uint32_t>& Pixels() const { return pixels_; }
  uint32_t At(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
  // Whether any pixel of the box satisfies `test`.
  bool Any(int left, int top, int right, int bottom, const std::function<bool(Rgba)>& test) const {
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) {
        if (test(Unpack(At(x, y)))) return true;
      }
    }
    return false;
  }

 private:
  FolderSkinEnvironment environment_;
  int width_;
  std::vector<std::unique_ptr<UIFrame>> frames_;
  std::vector<uint32_t> pixels_;
};

constexpr char kButtonFrame[] = R"(<frame name="f"><UIBackground src="bg.png"/>
  <UIButton name="b" normalsrc="btn.png" hoversrc="btn.png" presssrc="btn.png" x="10" y="10"/>
</frame>)";

// Pressed: x 0.5 + 0.05; hover: x 1.2 + 0.05 (0.05 of 255 is 12.75); alpha
// kept.
TEST(SkinPaint, PressedAndHoverColourMatrices) {
  struct Case {
    int state;
    Rgba expected;
  } cases[] = {
      {UIButton::kNormal, kButton},
      {UIButton::kPressed, {113, 63, 33, 255}},
      {UIButton::kHover, {253, 133, 61, 255}},
  };
  for (const Case& c : cases) {
    Rendered image(kButtonFrame, 64, 48,
                   [&](UIFrame& frame) { frame.FindButton(L"b")->state = c.state; });
    ASSERT_TRUE(image.Ok());
    EXPECT_TRUE(Near(image.At(20, 15), c.expected)) << "state " << c.state;
    EXPECT_TRUE(Near(image.At(2, 2), kBg)) << "state " << c.state;
  }
}

// The fill image is green in its left half and yellow in its right: squeezed
// to half its width both halves show; clipped only green would.
TEST(SkinPaint, ProgressForegroundSqueezedToTheFraction) {
  constexpr char kBar[] = R"(<frame name="f"><UIBackground src="bg.png"/>
    <UIProgress name="p" x="4" y="20">
      <UISprite name="background" src="track.png"/><UISprite name="foreground" src="fill.png"/>
    </UIProgress></frame>)";
  struct Case {
    float value;
    Rgba at6, at20, at30, at42;
  } cases[] = {
      {0.5f, kGreen, kYellow, kBlue, kBlue},
      {1.0f, kGreen, kGreen, kYellow, kYellow},
      {0.0f, kBlue, kBlue, kBlue, kBlue},
  };
  for (const Case& c : cases) {
    Rendered image(kBar, 64, 48,
                   [&](UIFrame& frame) { frame.FindProgress(L"p")->value = c.value; });
    ASSERT_TRUE(image.Ok());
    EXPECT_TRUE(Near(image.At(6, 22), c.at6)) << "value " << c.value;
    EXPECT_TRUE(Near(image.At(20, 22), c.at20)) << "value " << c.value;
    EXPECT_TRUE(Near(image.At(30, 22), c.at30)) << "value " << c.value;
    EXPECT_TRUE(Near(image.At(42, 22), c.at42)) << "value " << c.value;
  }
}

// Without a background only a band as high as the top border is painted,
// with the sprites drawn on it; the side strips are black bars.
TEST(SkinPaint, FrameWithoutBackgroundPaintsATopBandWithItsSprites) {
  Rendered image(R"(<frame name="t" border="12,4,4,4">
      <UISprite name="s" src="spr.png" x="20" y="2"/>
      <UISprite name="low" src="spr.png" x="20" y="20"/></frame>)",
                 64, 48);
  ASSERT_TRUE(image.Ok());
  EXPECT_TRUE(Near(image.At(24, 6), kRed));
  EXPECT_TRUE(Near(image.At(40, 6), kClear)) << "the band is transparent where nothing is drawn";
  EXPECT_TRUE(Near(image.At(24, 24), kClear)) << "a sprite below the band is not painted";
  EXPECT_TRUE(Near(image.At(30, 30), kClear));
  EXPECT_TRUE(Near(image.At(1, 30), kBlack)) << "left strip";
  EXPECT_TRUE(Near(image.At(62, 30), kBlack)) << "right strip";
  EXPECT_TRUE(Near(image.At(30, 46), kClear)) << "bottom strip without an about label";
}

// The "about" label is drawn on the bottom strip with the about text, never
// in the frame's own pass.
TEST(SkinPaint, AboutLabelOnlyOnTheBottomStrip) {
  Rendered image(R"(<frame name="f" border="0,16,0,0"><UIBackground src="bg.png"/>
      <UILabel name="about" text="x" x="-30" y="1" posType="Bottom" size="12"/></frame>)",
                 64, 48, nullptr, L"ABOUT");
  ASSERT_TRUE(image.Ok());
  const auto white = [](Rgba p) { return p.r > 180 && p.g > 180 && p.b > 180; };
  EXPECT_TRUE(image.Any(0, 32, 64, 48, white)) << "the about text on the strip";
  EXPECT_FALSE(image.Any(0, 0, 64, 32, white)) << "nothing of it on the frame itself";
}

TEST(SkinPaint, OutlinedLabelHasABlackEdgeAroundItsColour) {
  struct Case {
    const char* border;
    bool outlined;
  } cases[] = {{"true", true}, {"false", false}};
  for (const Case& c : cases) {
    Rendered image(std::string(R"(<frame name="f"><UIBackground src="bg.png"/>
        <UILabel name="l" text="HM" x="8" y="8" size="24" style="Bold" color="255,255,0" border=")") +
                       c.border + R"("/></frame>)",
                   64, 48);
    ASSERT_TRUE(image.Ok());
    const auto yellow = [](Rgba p) { return p.r > 200 && p.g > 200 && p.b < 60; };
    const auto black = [](Rgba p) { return p.r < 4 && p.g < 4 && p.b < 4 && p.a == 255; };
    EXPECT_TRUE(image.Any(0, 0, 64, 48, yellow)) << c.border;
    EXPECT_EQ(image.Any(0, 0, 64, 48, black), c.outlined) << c.border;
  }
}

// The skin's family is "微软雅黑"; where the system lacks it, its stand-in
// from the font substitution table (the test prefix maps it to a CJK font):
// two different characters must not come out as the same missing-glyph box.
TEST(SkinPaint, ChineseLabelsGetRealGlyphs) {
  const auto label = [](const char* text) {
    return std::string(R"(<frame name="f"><UIBackground src="bg.png"/><UILabel name="l" text=")") +
           text + R"(" x="4" y="4" size="32"/></frame>)";
  };
  Rendered first(label("\xce\xa2"), 64, 48);   // 微 in code page 936
  Rendered second(label("\xc8\xed"), 64, 48);  // 软
  ASSERT_TRUE(first.Ok() && second.Ok());
  EXPECT_NE(first.Pixels(), second.Pixels());
}

// The UI update screen: the panel centred on 980 x 650, the bar 20 px in
// and 90 px down, the fill as wide as the downloaded fraction.
TEST(SkinPaint, UiUpdateScreenFillFollowsTheDownloadedFraction) {
  UiUpdateScreen screen;
  screen.background = LoadImageFile(kFixture + L"bg.png");  // 64 x 48 at (458, 301)
  screen.track = LoadImageFile(kFixture + L"track.png");    // bar 24 wide at (478, 391)
  screen.fill = LoadImageFile(kFixture + L"fill.png");
  screen.version = L"0.0.0.41";
  ASSERT_TRUE(screen.background && screen.track && screen.fill);
  struct Case {
    long long downloaded, total;
    Rgba at480, at486, at498;
  } cases[] = {
      {50, 100, kGreen, kYellow, kBlue},
      {0, 0, kBlue, kBlue, kBlue},          // size unknown: an empty bar, no division by zero
      {300, 100, kGreen, kGreen, kYellow},  // more than announced: a full bar
  };
  for (const Case& c : cases) {
    screen.downloaded = c.downloaded;
    screen.total = c.total;
    std::unique_ptr<SkinSurface> surface = PaintUiUpdateSurface(screen);
    ASSERT_TRUE(surface && surface->Pixels());
    GdiFlush();
    const auto at = [&](int x, int y) { return surface->Pixels()[y * surface->Width() + x]; };
    EXPECT_TRUE(Near(at(480, 393), c.at480)) << c.downloaded << "/" << c.total;
    EXPECT_TRUE(Near(at(486, 393), c.at486)) << c.downloaded << "/" << c.total;
    EXPECT_TRUE(Near(at(498, 393), c.at498)) << c.downloaded << "/" << c.total;
    EXPECT_TRUE(Near(at(5, 5), kClear));
  }
}

TEST(SkinFiles, MissingOrUnsafeImagesAreLoggedAndLeftOut) {
  struct Case {
    const wchar_t* src;
    const wchar_t* logged;
  } cases[] = {
      {L"nothere.png", L"文件不存在，无法获取图像引用,可能会导致崩溃问题,path="},
      {L"..\\bg.png", L"皮肤图像名无效,src=..\\bg.png"},
      {L"", L"皮肤图像名无效"},
      {L"uiconfig.txt", L"图像文件无法解码,path="},
  };
  for (const Case& c : cases) {
    test::LogCapture log;
    EXPECT_EQ(LoadSkinImage(kFixture, c.src), nullptr) << c.logged;
    EXPECT_NE(log.Text().find(c.logged), std::wstring::npos) << log.Text();
  }
  EXPECT_NE(LoadSkinImage(kFixture, L"bg.png"), nullptr);
}

TEST(SkinFiles, PngWrittenWholeOrNotAtAll) {
  test::TempDir dir;
  const std::wstring path = dir / L"out.png";
  // Opaque orange, then half-transparent red (premultiplied).
  const std::vector<uint32_t> pixels = {0xFFC86428u, 0x80400000u, 0xFFC86428u, 0x80400000u};
  std::string error;
  ASSERT_TRUE(WritePngFile(pixels, 2, 2, path, &error)) << error;
  EXPECT_FALSE(FileExists(path + L".partial"));
  auto image = LoadImageFile(path);
  ASSERT_NE(image, nullptr);
  Gdiplus::Color color;
  image->Get()->GetPixel(1, 0, &color);
  EXPECT_NEAR(color.GetA(), 128, 1);
  EXPECT_NEAR(color.GetR(), 127, 2);

  const std::wstring nowhere = dir / L"missing\\out.png";
  EXPECT_FALSE(WritePngFile(pixels, 2, 2, nowhere, &error));
  EXPECT_NE(error.find("out.png"), std::string::npos) << error;
  EXPECT_FALSE(FileExists(nowhere));
  EXPECT_FALSE(WritePngFile(pixels, 3, 2, path + L"2", &error)) << "size and pixels disagree";
  EXPECT_FALSE(FileExists(path + L"2"));
}

}  // namespace
}  // namespace lumora
