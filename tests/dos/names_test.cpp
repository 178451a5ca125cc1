/*
 * Checks the rules for DOS file names: how a name is made from a padded field, and how extensions,
 * base names and matches are worked out from it. name_of turns the test texts into Name values
 * through make_name, so the later tests see names already in upper case and without trailing
 * spaces.
 */
#include "runtime/dos/names.h"

#include <gtest/gtest.h>

#include <string>

namespace dos {
namespace {

// Uses EXPECT because ASSERT can't be used in a function that returns a value. The test then goes
// on after a refusal, so `name` starts out zeroed.
Name name_of(const std::string& text) {
    Name name{};
    EXPECT_TRUE(make_name(text.data(), text.size(), name)) << text;
    return name;
}

TEST(DosNames, MakeNameUpperCasesAndEndsBeforeTrailingSpaces) {
    const Name name = name_of("initapp.gnt    ");
    EXPECT_STREQ(name.text, "INITAPP.GNT");
    EXPECT_EQ(name.size, 11u);
}

// The limit of 64 is inclusive. The NUL case is passed with sizeof, 3 bytes, since a length found
// by searching for a terminator would stop after the "A".
TEST(DosNames, MakeNameRefusesBlankTooLongAndNul) {
    Name name;
    const std::string blank(64, ' ');
    EXPECT_FALSE(make_name(blank.data(), blank.size(), name));
    const std::string fits(64, 'A');
    EXPECT_TRUE(make_name(fits.data(), fits.size(), name));
    const std::string too_long(65, 'A');
    EXPECT_FALSE(make_name(too_long.data(), too_long.size(), name));
    const char with_nul[] = {'A', '\0', 'B'};
    EXPECT_FALSE(make_name(with_nul, sizeof with_nul, name));
}

// Only a dot in the last part of the path counts, so "DIR.X\OAKMAIN" has no extension. "A." has
// one, though it is empty.
TEST(DosNames, HasExtension) {
    const struct {
        const char* name;
        bool has;
    } cases[] = {
        {"OAKMAIN", false},       {"OAKMAIN.GNT", true}, {"DIR.X\\OAKMAIN", false},
        {"C:\\APP\\A.INT", true}, {".\\PROFILE", false}, {"A.", true},
    };
    for (const auto& c : cases) EXPECT_EQ(has_extension(name_of(c.name)), c.has) << c.name;
}

// The dot and the extension count toward the limit: 60 + 1 + 3 makes 64 and fits, 61 makes 65 and
// is refused, not cut.
TEST(DosNames, WithExtensionAppendsOrRefuses) {
    Name result;
    ASSERT_TRUE(with_extension(name_of("oakmain"), "gnt", result));
    EXPECT_STREQ(result.text, "OAKMAIN.GNT");
    EXPECT_FALSE(with_extension(name_of(std::string(61, 'A')), "GNT", result));
    EXPECT_TRUE(with_extension(name_of(std::string(60, 'A')), "GNT", result));
}

// An extension has to match whole and follow a dot: neither "LBR" by itself nor ".LBRX" will do.
TEST(DosNames, SameNameAndNamedExtension) {
    EXPECT_TRUE(same_name(name_of("rureroro.lbr"), name_of("RURERORO.LBR")));
    EXPECT_FALSE(same_name(name_of("RURERORO.LBR"), name_of("RURERORO.LB")));
    EXPECT_TRUE(has_extension(name_of("zizeraz.lbr"), "LBR"));
    EXPECT_FALSE(has_extension(name_of("LBR"), "LBR"));
    EXPECT_FALSE(has_extension(name_of("ZIZERAZ.LBRX"), "LBR"));
}

// A backslash, a slash and a drive's colon each end the directory part.
TEST(DosNames, BaseIsTheFileName) {
    EXPECT_STREQ(base_of(name_of("C:\\TOOLS\\RURERORO.LBR")).text, "RURERORO.LBR");
    EXPECT_STREQ(base_of(name_of("A:RURERORO.LBR")).text, "RURERORO.LBR");
    EXPECT_STREQ(base_of(name_of("tools/x.lbr")).text, "X.LBR");
    EXPECT_STREQ(base_of(name_of("RURERORO.LBR")).text, "RURERORO.LBR");
}

// A name without extension matches the file whatever the file's extension is; one with an
// extension must match it too. "INIT" shows that the start of a name isn't enough.
TEST(DosNames, NamesFileWithOrWithoutExtension) {
    const struct {
        const char* name;
        const char* file;
        bool names;
    } cases[] = {
        {"INITAPP", "INITAPP.GNT", true},     {"INITAPP", "INITAPP.INT", true},
        {"INITAPP.GNT", "INITAPP.GNT", true}, {"INITAPP.INT", "INITAPP.GNT", false},
        {"INIT", "INITAPP.GNT", false},       {"INITAPP", "INITAPP", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names_file(name_of(c.name), name_of(c.file)), c.names) << c.name << " " << c.file;
}

}  // namespace
}  // namespace dos
