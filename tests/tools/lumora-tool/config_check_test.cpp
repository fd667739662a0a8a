// The config checker against what the launcher reads.
#include "config_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace lumora::tool {
namespace {

// On no match this records a test failure and returns an empty static line, so the caller's checks
// still run.
const ConfigLine& Line(const ConfigReport& report, const std::string& name) {
  for (const ConfigLine& line : report.lines) {
    if (line.name == name) return line;
  }
  static const ConfigLine none;
  ADD_FAILURE() << "no line for " << name;
  return none;
}

// Matches a substring, so cases give only the telling part of a warning.
bool Warned(const ConfigReport& report, const std::string& part) {
  for (const std::string& warning : report.warnings) {
    if (warning.find(part) != std::string::npos) return true;
  }
  return false;
}

TEST(ConfigCheck, ValuesComeFromOverridesThenTheFileThenTheDefault) {
  // The first text is the main file with a byte-order mark and CR LF endings; the second is the
  // override file, read with precedence.
  const ConfigReport report =
      CheckConfig("\xEF\xBB\xBFhearttime=30000\r\napppath=GAME\r\nclientname=\r\nstretch=true\r\n",
                  "apppath=OTHER\n");
  struct Case {
    const char* name;
    const char* value;
    const char* source;
  } cases[] = {
      {"hearttime", "30000", "config.ini"},  // the byte-order mark is not part of the name
      {"apppath", "OTHER", "qdconfig.ini"},  // the override wins
      {"clientname", "", "default"},         // empty counts as absent
      {"logtime", "1800000", "default"},    {"stretch", "true", "config.ini"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Line(report, c.name).value, c.value) << c.name;
    EXPECT_EQ(Line(report, c.name).source, c.source) << c.name;
  }
  // gtest evaluates the streamed message only when the check fails, so front() is called only when
  // warnings is not empty.
  EXPECT_TRUE(report.warnings.empty()) << report.warnings.front();
}

TEST(ConfigCheck, WarnsAboutWhatTheLauncherMisreads) {
  struct Case {
    const char* text;
    const char* warning;  // empty: no warning at all
  } cases[] = {
      {"stretch=True\n", "only \"true\" is true"},
      {"hearttime=2o000\n", "not a whole number"},
      {"hearttime=-5\n", ""},
      {"downloadPower=2.5\n", ""},
      {"downloadPower=fast\n", "not a number"},
      {"pointurl=ftp://stats/?str=\n", "does not begin with http"},
      {"pointurl=https://stats/?str=\n", ""},
      {"freedownloadspeed=100\n", "did you mean freedownloadSpeed?"},
      {"hearttme=100\n", "did you mean hearttime?"},
      {"something_else=1\n", "unknown key \"something_else\""},
      {"logtime=1\nlogtime=2\n", "line 2: logtime is defined again; the launcher uses line 1"},
      {" hearttime=1\n", "has blanks around it"},
      {"# a comment line\n\n", ""},
  };
  for (const Case& c : cases) {
    const ConfigReport report = CheckConfig(c.text, "");
    // An empty expected warning means the text must produce no warnings at all.
    if (*c.warning == '\0') {
      EXPECT_TRUE(report.warnings.empty()) << c.text << ": " << report.warnings.front();
    } else {
      EXPECT_TRUE(Warned(report, c.warning)) << c.text;
    }
  }
  // The second definition never changes the value used.
  EXPECT_EQ(Line(CheckConfig("logtime=1\nlogtime=2\n", ""), "logtime").value, "1");
  // A name close to no known key gets no suggestion.
  EXPECT_EQ(NearestConfigKey("completely-unrelated"), "");
}

// The sample a release ships reads back clean, every key at its shipped
// value (or the launcher's own default where nothing is shipped).
TEST(ConfigCheck, SampleReadsBackCleanWithTheShippedValues) {
  const std::string sample = SampleConfig();
  const ConfigReport report = CheckConfig(sample, "");
  EXPECT_TRUE(report.warnings.empty()) << report.warnings.front();
  for (const ConfigKey& key : KnownConfigKeys()) {
    const ConfigLine& line = Line(report, key.name);
    // A key with no shipped value must read back as its absent default.
    EXPECT_EQ(line.value, key.shipped ? key.shipped : key.absent) << key.name;
  }
  EXPECT_EQ(Line(report, "reuseconnections").value, "true");
  // With CR LF line ends, two newlines are never adjacent, even around blank lines.
  EXPECT_EQ(sample.find("\n\n"), std::string::npos);  // CR LF throughout
}

// Every key the launcher's sources read is in the table, so the checker
// cannot fall behind the code.
TEST(ConfigCheck, TableCoversEveryKeyTheLauncherReads) {
  namespace fs = std::filesystem;
  // LUMORA_SOURCE_DIR must be defined at build time as the source root.
  const fs::path root = fs::path(LUMORA_SOURCE_DIR);
  // Group 2 captures the literal key name passed to any of the listed reader calls.
  const std::regex read(
      R"((GetConfigValue|GetBool|GetInteger|ConfigValue|GeometryValue\(config,|decimal|setting)\(?\s*L"([A-Za-z0-9_]+)\")");
  std::set<std::string> known;
  for (const ConfigKey& key : KnownConfigKeys()) known.insert(key.name);
  std::set<std::string> found;
  for (const char* dir : {"launch", "updater"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / dir)) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      const std::string source = text.str();
      for (std::sregex_iterator it(source.begin(), source.end(), read), end; it != end; ++it) {
        found.insert((*it)[2]);
      }
    }
  }
  // Guards against a regex that matches nothing, which would make the loop below pass vacuously.
  EXPECT_GT(found.size(), 20u);
  // Only the direction source to table is checked; table keys nobody reads are not flagged.
  for (const std::string& name : found) EXPECT_TRUE(known.count(name)) << name << " is read";
}

}  // namespace
}  // namespace lumora::tool
