// The settings file's text form: bad and odd input read leniently, rewrites that keep the rest.
#include "common/settings_file.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using namespace std::string_literals;

TEST(SettingsFile, ReadsValuesOutOfBadAndOddInput)
{
    const struct {
        const char* what;
        std::string bytes;
        std::string name;
        // nullopt means no line with the name; "" means the name is present with an empty value.
        std::optional<std::string> value;
    } cases[] = {
        {"empty file", "", "apppath", std::nullopt},
        {"garbage around a value", "garbage line\n\x01\x02\xff\xfe\n[General]\napppath=/var/lib/trafcap/\n###\n",
         "apppath", "/var/lib/trafcap/"},
        {"CRLF line ends", "logday=7\r\napppath=/a/\r\n", "apppath", "/a/"},
        {"no final line break", "logday=7\napppath=/a/", "apppath", "/a/"},
        {"only a line break", "\n\n\r\n", "apppath", std::nullopt},
        {"commented out", "#apppath=/x/\n;apppath=/y/\n", "apppath", std::nullopt},
        {"name case ignored, first wins", "APPPATH=/a/\napppath=/b/\n", "AppPath", "/a/"},
        {"empty value exists", "logday=\n", "logday", ""},
        {"empty name", "=default\n", "", "default"},
        {"blanks belong to name and value", "apppath = /a/\n", "apppath ", " /a/"},
        {"no trimmed match", "apppath = /a/\n", "apppath", std::nullopt},
        {"equals inside the value", "monitoreth=a=b==\n", "monitoreth", "a=b=="},
        {"escaped equals in the name", "a\\=b=c\n", "a=b", "c"},
        {"escapes decoded", "v=one\\ntwo\\rthree\\\\four\n", "v", "one\ntwo\rthree\\four"},
        {"unknown escapes kept", "apppath=C:\\data\\tmp\\\n", "apppath", "C:\\data\\tmp\\"},
        {"lone backslash at the end", "monitoreth=\\", "monitoreth", "\\"},
        {"NUL bytes are plain bytes", "logday=7\0junk\n"s, "logday", "7\0junk"s},
        {"NUL before the equals", "\0logday=7\n"s, "\0logday"s, "7"},
        {"invalid UTF-8 value", "apppath=\xff\xfe\x80\n", "apppath", "\xff\xfe\x80"},
        {"UTF-8 name and value", "\xe5\x90\x8d=\xe4\xb8\xad\xe6\x96\x87\n", "\xe5\x90\x8d", "\xe4\xb8\xad\xe6\x96\x87"},
        {"very long line", "apppath=" + std::string(200000, 'p') + "\n", "apppath", std::string(200000, 'p')},
        {"line of only an equals", "=\n", "", ""},
        {"lone carriage returns inside", "apppath=/a\r/b/\n", "apppath", "/a\r/b/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TSettingsFile::Parse(c.bytes).Value(c.name), c.value) << c.what;
}

// SetValue overwrites the first matching line in place and drops later lines whose names differ
// only in case. Names not yet present are added. Comments and lines that are not values keep their
// text and order. Escaping lets names and values holding line breaks, '=', backslashes, leading
// '#' or ';', or outer blanks read back exactly.
TEST(SettingsFile, RewriteKeepsOtherLinesAndRoundTripsAnyValue)
{
    const std::string original = "# set at installation\napppath=/opt/trafcap/\nnot a value\n"
                                 "monitoreth=3\nMONITORETH=4\n; end\nlogday=30";
    TSettingsFile file = TSettingsFile::Parse(original);
    const struct {
        std::string name;
        std::string value;
    } writes[] = {
        {"monitoreth", "-1"},
        {"note", "line one\nline two\r\n"},
        {"path", "C:\\data\\new\\"},
        {"#hash", "x"},
        {";semi=colon", "y"},
        {"name with = and \\", " leading and trailing blanks "},
        {"chinese", "\xe6\xb5\x81\xe9\x87\x8f\xe7\xb5\xb1\xe8\xa8\x88"},
        {"empty", ""},
    };
    // Only "monitoreth" already exists; every other name is new to the file.
    for (const auto& w : writes) file.SetValue(w.name, w.value);

    const TSettingsFile reread = TSettingsFile::Parse(file.Serialize());
    for (const auto& w : writes) EXPECT_EQ(reread.Value(w.name), w.value) << w.name;
    EXPECT_EQ(reread.Value("apppath"), "/opt/trafcap/");
    EXPECT_EQ(reread.Value("logday"), "30");
    const std::string text = file.Serialize();
    // The prefix shows monitoreth rewritten where it stood, with "MONITORETH=4" gone and "; end"
    // following directly.
    EXPECT_TRUE(text.starts_with("# set at installation\napppath=/opt/trafcap/\nnot a value\nmonitoreth=-1\n; end\n"))
        << text;
    // The search is case-sensitive, so it finds only the dropped line's spelling.
    EXPECT_EQ(text.find("MONITORETH"), std::string::npos) << "the later duplicate is dropped";
}

// Whatever bytes a file holds, writing it back and reading it again gives the same values.
TEST(SettingsFile, RandomBytesParseAndRewriteStably)
{
    // A fixed seed makes each round's input the same on every run, and each failure prints the
    // bytes that caused it.
    std::mt19937 random(20261210);
    // The alphabet holds every byte that parsing treats specially: '=', backslash, CR, LF, '#',
    // ';' and blank. It adds a control byte and bytes that are not UTF-8, and 'n' so that escape
    // sequences like "\n" occur.
    const std::string alphabet = "ab=\\\n\r#; \x01\xff\xe4n";
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    // Lengths start at 0, so empty input is among the cases.
    std::uniform_int_distribution<int> length(0, 64);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        for (int i = length(random); i > 0; --i) bytes.push_back(alphabet[pick(random)]);
        TSettingsFile file = TSettingsFile::Parse(bytes);
        const auto entries = file.Entries();
        const auto reread = TSettingsFile::Parse(file.Serialize()).Entries();
        // Serialize must reproduce the parsed entries exactly, in count, order, name and value,
        // not merely something readable.
        ASSERT_EQ(reread.size(), entries.size()) << bytes;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(reread[i].Name, entries[i].Name) << bytes;
            EXPECT_EQ(reread[i].Value, entries[i].Value) << bytes;
        }
        // A value of arbitrary bytes must also survive among whatever lines the random input left.
        file.SetValue("b", bytes);
        EXPECT_EQ(TSettingsFile::Parse(file.Serialize()).Value("b"), bytes);
    }
}

} // namespace
