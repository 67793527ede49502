// Outbound addresses: which are opened, and the table of named ones.
#include <gtest/gtest.h>

#include "support/core_world.h"

namespace {

using coretest::TestWorld;

// One address and whether open() should accept it; the suite below runs once for each.
struct Address {
    const char* url;
    bool opened;
};

// The instantiation prefix makes these tests run as Core/CoreLinks, apart from the plain CoreLinks
// suite of the TEST further down, so a filter on CoreLinks.* finds only that one.
class CoreLinks : public testing::TestWithParam<Address> {};

TEST_P(CoreLinks, OnlyWebAndStoreLinksAreOpenedAndHeadlessRunsRecordThem) {
    // A fresh world for each address keeps the record counts below at exactly zero or one.
    TestWorld w;
    const Address& a = GetParam();
    EXPECT_EQ(w->links().open(a.url), a.opened);
    auto urls = w.records("url");
    auto logs = w.records("log");
    if (a.opened) {
        ASSERT_EQ(urls.size(), 1u);
        // The address must be recorded unchanged, query included.
        EXPECT_EQ(urls[0]["url"], a.url);
        EXPECT_TRUE(logs.empty());
    } else {
        EXPECT_TRUE(urls.empty());
        ASSERT_EQ(logs.size(), 1u) << "refused with a log line";
        EXPECT_NE(logs[0]["text"].get<std::string>().find("refused"), std::string::npos);
    }
}

// The refused ones differ in kind: schemes outside the accepted four, https with nothing after it,
// a space in the path, a line with spaces and a newline, a scheme that merely starts like https,
// and an empty string.
INSTANTIATE_TEST_SUITE_P(Core, CoreLinks,
                         testing::Values(Address{"https://example.com/page?id=1", true},
                                         Address{"http://example.com", true},
                                         Address{"market://details?id=com.example", true},
                                         Address{"itms-apps://itunes.apple.com/app/id1", true},
                                         Address{"file:///etc/passwd", false},
                                         Address{"javascript:alert(1)", false},
                                         Address{"https://", false},
                                         Address{"ftp://example.com", false},
                                         Address{"https://example.com/a b", false},
                                         Address{"https://example.com/;rm -rf ~\n", false},
                                         Address{"HTTPS-ish://x", false}, Address{"", false}));

TEST(CoreLinks, NamedAddressesComeFromTheLinksTable) {
    TestWorld w;
    EXPECT_TRUE(w->links().openNamed("store"));
    EXPECT_TRUE(w->links().openNamed("market"));
    EXPECT_FALSE(w->links().openNamed("nope"));
    auto urls = w.records("url");
    ASSERT_EQ(urls.size(), 2u);
    EXPECT_EQ(urls[0]["url"], "https://play.google.com/store/apps/details?id=com.example.core");
    // Two names were opened and one was unknown, so the one log line shows that a successful open
    // logs nothing.
    EXPECT_EQ(w.records("log").size(), 1u);
}

}  // namespace
