/*
 * Tests for demohost's script parsing. ParseCommand turns one text line into a Command that is a
 * send with type and payload, a wait, a waitfor, a new-connection policy, quit or disconnect.
 * ParseScript applies it to a whole script and names the failing line, and GameCommandLine builds
 * the quoted command line that hands the connection parameter to the game. Table cases report
 * their own line, so one failure does not hide the others.
 */
#include "host_script.h"

#include <gtest/gtest.h>

#include "platform_message.h"

namespace lumora::demohost {
namespace {

TEST(HostScriptTest, CommandsBecomePlatformMessages) {
  // Numbers go out as four little-endian bytes: boss hide is 0 and show is 1, and hallversion 258
  // (0x0102) becomes 2,1,0,0. Surrounding spaces ("  top  ") are ignored.
  struct Case {
    const char* line;
    uint32_t type;
    std::string payload;
  } const cases[] = {
      {"boss hide", SC_BOSS_KEY, std::string("\0\0\0\0", 4)},
      {"boss show", SC_BOSS_KEY, std::string("\1\0\0\0", 4)},
      {"  top  ", SC_BRING_TO_TOP, ""},
      {"hallparam a=1, b=2", SC_HALL_PARAM, "a=1, b=2"},
      {"hallversion 258", SC_HALL_VERSION, std::string("\2\1\0\0", 4)},
      {"send 7", 7, ""},
      {"send 12 some text", 12, "some text"},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto command = ParseCommand(c.line, error);
    ASSERT_TRUE(command) << c.line << ": " << error;
    EXPECT_EQ(Command::kSend, command->kind) << c.line;
    EXPECT_EQ(c.type, command->type) << c.line;
    EXPECT_EQ(c.payload, command->payload) << c.line;
  }
}

TEST(HostScriptTest, WaitsAndControl) {
  std::string error;
  auto wait = ParseCommand("wait 250", error);
  ASSERT_TRUE(wait);
  EXPECT_EQ(Command::kWait, wait->kind);
  EXPECT_EQ(250u, wait->milliseconds);

  auto waitfor = ParseCommand("waitfor message 11 4000", error);
  ASSERT_TRUE(waitfor);
  EXPECT_EQ("message", waitfor->event);
  EXPECT_EQ(11u, waitfor->event_type);
  EXPECT_EQ(4000u, waitfor->milliseconds);

  auto connected = ParseCommand("waitfor connected", error);
  ASSERT_TRUE(connected);
  // With no time given, waitfor defaults to 30000 ms and carries no event type.
  EXPECT_EQ(30000u, connected->milliseconds);
  EXPECT_FALSE(connected->event_type);

  auto refuse = ParseCommand("newconn refuse", error);
  ASSERT_TRUE(refuse);
  EXPECT_EQ(NewConnPolicy::kRefuse, refuse->policy);
  EXPECT_EQ(Command::kQuit, ParseCommand("quit", error)->kind);
  EXPECT_EQ(Command::kDisconnect, ParseCommand("disconnect", error)->kind);
}

TEST(HostScriptTest, BadLinesAreNamed) {
  for (const char* line :
       {"boss", "boss maybe", "hallversion x", "send", "wait", "newconn later", "waitfor message x",
        "waitfor broken 1 2", "waitfor message 300", "fly"}) {
    // Each bad line must fail and also leave a non-empty error text.
    std::string error;
    EXPECT_FALSE(ParseCommand(line, error)) << line;
    EXPECT_FALSE(error.empty()) << line;
  }
  std::string error;
  // A comment line yields no command but leaves error empty, so a caller can tell a skipped line
  // from a bad one.
  EXPECT_FALSE(ParseCommand("# comment", error));
  EXPECT_TRUE(error.empty());

  std::vector<Command> commands;
  EXPECT_FALSE(ParseScript("top\n\n# note\nboss sideways\n", commands, error));
  EXPECT_EQ("line 4: not a command: 'boss sideways'", error);
  commands.clear();
  // CRLF endings are accepted and the blank line is skipped, leaving top and quit.
  EXPECT_TRUE(ParseScript("top\r\n\r\nquit\r\n", commands, error));
  EXPECT_EQ(2u, commands.size());
}

TEST(HostScriptTest, GameCommandLineEndsWithTheParameter) {
  // The path is always quoted, arguments only when they hold a space, and PROCPARA comes last
  // after a comma that is added unless one is already there.
  EXPECT_EQ("\"C:\\game\\launch.exe\" PROCPARA=_p_1",
            GameCommandLine("C:\\game\\launch.exe", {}, "", "_p_1"));
  EXPECT_EQ("\"launch.exe\" -x \"two words\" ip=1.2.3.4,pf=x,PROCPARA=_p_2",
            GameCommandLine("launch.exe", {"-x", "two words"}, "ip=1.2.3.4,pf=x", "_p_2"));
  EXPECT_EQ("\"launch.exe\" a=1,PROCPARA=_p_3", GameCommandLine("launch.exe", {}, "a=1,", "_p_3"));
}

}  // namespace
}  // namespace lumora::demohost
