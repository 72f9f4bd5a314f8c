#include "core/SwfCapabilities.h"

#include <gtest/gtest.h>

namespace Veltrane::Core {
namespace {

TEST(SwfCapabilitiesTest, PlatformValuesByBuild) {
    EXPECT_EQ(SwfCapabilities::PlatformCode(), "LNX");
    EXPECT_EQ(SwfCapabilities::Manufacturer(), "Adobe Linux");
    EXPECT_EQ(SwfCapabilities::OperatingSystem(), "Linux");
    EXPECT_EQ(SwfCapabilities::PlatformCodeFor(1), "MAC");
    EXPECT_EQ(SwfCapabilities::ManufacturerFor(1), "Adobe Macintosh");
    EXPECT_EQ(SwfCapabilities::PlatformCodeFor(5), "UNKNOWN");
    EXPECT_EQ(SwfCapabilities::PlatformCodeFor(17), "WEBGLPLAYER");
    EXPECT_EQ(SwfCapabilities::ManufacturerFor(17), "Adobe Windows");
    EXPECT_EQ(SwfCapabilities::OperatingSystemFor(1, "Version 14.2.1 (Build 23C71)"), "Mac OS 14.2.1");
    EXPECT_EQ(SwfCapabilities::OperatingSystemFor(1, "Release 13."), "Mac OS 13");
    EXPECT_EQ(SwfCapabilities::OperatingSystemFor(1, "none"), "Mac OS 10.15.7");
    EXPECT_EQ(SwfCapabilities::OperatingSystemFor(8, ""), "iPhone OS 14.0");
}

TEST(SwfCapabilitiesTest, PlayerTypeAndLanguage) {
    SwfCapabilities::SetStandAlone(false, " \t");
    EXPECT_EQ(SwfCapabilities::PlayerType(u"HTTPS://example.org/a.swf"), "PlugIn");
    EXPECT_EQ(SwfCapabilities::PlayerType(u"http:/x.swf"), "StandAlone");
    EXPECT_EQ(SwfCapabilities::PlayerType(u"https:/"), "StandAlone");
    EXPECT_EQ(SwfCapabilities::PlayerType(u"file:///a.swf"), "StandAlone");
    SwfCapabilities::SetStandAlone(false, "x");
    EXPECT_EQ(SwfCapabilities::PlayerType(u"http://example.org/a.swf"), "StandAlone");
    SwfCapabilities::SetStandAlone(true, "");
    EXPECT_EQ(SwfCapabilities::PlayerType(u"http://example.org/a.swf"), "StandAlone");
    EXPECT_EQ(SwfCapabilities::LanguageFor("de-AT"), "de");
    EXPECT_EQ(SwfCapabilities::LanguageFor("PT_br"), "pt");
    EXPECT_EQ(SwfCapabilities::LanguageFor("iv"), "en");
    EXPECT_EQ(SwfCapabilities::LanguageFor(""), "en");
    EXPECT_EQ(SwfCapabilities::Language(), "en");
}

}  // namespace
}  // namespace Veltrane::Core
