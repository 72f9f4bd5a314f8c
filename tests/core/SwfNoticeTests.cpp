#include <gtest/gtest.h>

#include "core/SwfNotice.h"

namespace Veltrane::CoreTesting {
namespace {

using Core::SwfNotice;

TEST(SwfNotice, FadesOverTheLastHalfSecond) {
    SwfNotice notice;
    EXPECT_FALSE(notice.Frame(0.0f, 96.0f, 1080.0f).visible);
    notice.Show("", 1.0f);
    EXPECT_FALSE(notice.Frame(1.0f, 96.0f, 1080.0f).visible);
    EXPECT_TRUE(notice.IsUp());

    const float t = 10.0f;
    notice.Show("Hello", t);
    struct Case {
        float at;
        bool visible;
        float text;
        float panel;
    };
    const Case cases[] = {
        {t, true, 1.0f, 0.75f},       {t + 3.0f, true, 1.0f, 0.75f},  {t + 3.25f, true, 0.5f, 0.375f},
        {t + 3.5f, true, 0.0f, 0.0f}, {t + 3.51f, false, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        const Core::SwfNoticeFrame f = notice.Frame(c.at, 96.0f, 1080.0f);
        EXPECT_EQ(f.visible, c.visible) << c.at;
        EXPECT_FLOAT_EQ(f.textAlpha, c.text) << c.at;
        EXPECT_FLOAT_EQ(f.panelAlpha, c.panel) << c.at;
    }
    EXPECT_FALSE(notice.IsUp());
}

TEST(SwfNotice, NewTextRestartsTheTime) {
    SwfNotice notice;
    notice.Show("one", 0.0f);
    notice.Show("two", 2.0f);
    EXPECT_EQ(notice.text, "two");
    EXPECT_TRUE(notice.Frame(5.5f, 96.0f, 1080.0f).visible);
    EXPECT_FALSE(notice.Frame(5.6f, 96.0f, 1080.0f).visible);
    notice.Show(notice.text, 6.0f);  // its own text again
    EXPECT_EQ(notice.text, "two");
    notice.Hide();
    EXPECT_FALSE(notice.Frame(6.1f, 96.0f, 1080.0f).visible);
}

TEST(SwfNotice, ScaleFontAndPadding) {
    struct Case {
        float dpi;
        float height;
        int font;
        float padX;
        float padY;
    };
    const Case cases[] = {
        {96, 700, 15, 40, 22}, {192, 700, 30, 80, 44},  {144, 700, 22, 60, 33}, {120, 700, 19, 50, 27.5f},
        {48, 700, 15, 40, 22}, {480, 700, 45, 120, 66}, {0, 2160, 30, 80, 44},  {0, 540, 15, 40, 22},
    };
    for (const Case& c : cases) {
        SwfNotice notice;
        notice.Show("x", 0.0f);
        const Core::SwfNoticeFrame f = notice.Frame(0.0f, c.dpi, c.height);
        EXPECT_EQ(f.fontSize, c.font) << c.dpi << " " << c.height;
        EXPECT_FLOAT_EQ(f.paddingX, c.padX) << c.dpi;
        EXPECT_FLOAT_EQ(f.paddingY, c.padY) << c.dpi;
        EXPECT_TRUE(f.rebuildStyle);
        EXPECT_FALSE(notice.Frame(0.1f, c.dpi, c.height).rebuildStyle);
    }
    float x = 0, y = 0;
    SwfNotice::PanelOrigin(800, 600, 1000, 40, x, y);
    EXPECT_FLOAT_EQ(x, -100.0f);
    EXPECT_FLOAT_EQ(y, 280.0f);
}

}  // namespace
}  // namespace Veltrane::CoreTesting
