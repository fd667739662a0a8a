/*
 * Checks the pure argument helpers of the updater: reading the setup name from the updater's own
 * file name, pulling one value out of the launcher's comma-separated hand-over, parsing that line
 * into UpdaterArgs, choosing the install folder, and building launch.exe's arguments and command
 * line. Each test is a table of inputs and expected outputs, so a new rule becomes one more row.
 */
#include "updater_args.h"

#include <gtest/gtest.h>

#include <string>

namespace lumora::updater {
namespace {

TEST(SetupName, FromTheUpdatersFileName) {
  struct Case {
    const wchar_t* file;
    const wchar_t* setup;
  };
  // Only the last path component counts, matched without case. A copy number in parentheses or
  // brackets, with or without a space before it, is cut off together with what follows. The setup
  // is the text after the first "_" up to that cut, or empty when there is none.
  const Case cases[] = {
      {L"tovy_6262.exe", L"6262"},
      {L"tovy_6262(2).exe", L"6262"},
      {L"tovy_6262[2].exe", L"6262"},
      {L"tovy_6262 (2).exe", L"6262"},  // a browser's second download
      {L"C:\\Users\\p\\Downloads\\tovy_6262.exe", L"6262"},
      {L"D:\\a_b\\tovy_6262.exe", L"6262"},  // "_" in a folder does not count
      {L"TOVY_6262.EXE", L"6262"},
      {L"tovy_web_6262.exe", L"web_6262"},  // after the first "_"
      {L"tovy6262.exe", L""},
      {L"updater.exe", L""},
      {L"tovy(_2).exe", L""},  // the "_" is cut off with the copy number
      {L"tovy_.exe", L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SetupNameFromFileName(c.file), c.setup) << std::wstring(c.file);
  }
}

TEST(CommandLineValue, RunsToTheNextCommaAndReadsMinusOneWhenMissing) {
  struct Case {
    const wchar_t* line;
    const wchar_t* key;
    const wchar_t* value;
  };
  // A value runs from just after the key to the next comma or the end of the line. A missing key
  // reads "-1", while a key with nothing after it reads "". Quoted values lose their outer quotes
  // and keep the inner ones; without a closing quote the quote stays and the value stops at the
  // first comma.
  const Case cases[] = {
      {L"gamehwnd=123,launchFolder=C:\\x\\", L"gamehwnd=", L"123"},
      {L"gamehwnd=123,launchFolder=C:\\x\\", L"launchFolder=", L"C:\\x\\"},
      {L"gamehwnd=123", L"PROCPARA=", L"-1"},
      {L"gamehwnd=,x=1", L"gamehwnd=", L""},
      {L"PROCPARA=a,PROCPARA=b", L"PROCPARA=", L"a"},  // the first occurrence
      {L"needCmdLineParam=true,realCmdLine=ip=1", L"realCmdLine=", L"ip=1"},
      // The launcher quotes its own command line; the quotes hold commas.
      {L"needCmdLineParam=true,realCmdLine=\"ip=1,port=2\"", L"realCmdLine=", L"ip=1,port=2"},
      {L"realCmdLine=\"a=\"b\",c\"", L"realCmdLine=", L"a=\"b\",c"},
      {L"realCmdLine=\"ip=1,port=2", L"realCmdLine=", L"\"ip=1"},  // no closing quote
      {L"realCmdLine=\"\"", L"realCmdLine=", L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CommandLineValue(c.line, c.key), c.value) << c.line << L" / " << c.key;
  }
}

TEST(ParseUpdaterArgs, ReadsTheLaunchersHandOver) {
  const UpdaterArgs args = ParseUpdaterArgs(
      L" SetupName=6262,gamehwnd=65800,PROCPARA=pipe7,launchFolder=C:\\My Games\\tovy\\");
  // The prefix is the text before "gamehwnd=", including its leading space and the comma before
  // the key.
  EXPECT_EQ(args.prefix, L" SetupName=6262,");
  EXPECT_TRUE(args.has_launcher_window);
  EXPECT_EQ(args.launcher_window, 65800u);
  EXPECT_EQ(args.procpara, L"pipe7");
  EXPECT_EQ(args.launch_folder, L"C:\\My Games\\tovy\\");
  EXPECT_FALSE(args.pass_through);
}

TEST(ParseUpdaterArgs, MinusOneAndEmptyMeanNone) {
  struct Case {
    const wchar_t* line;
    bool window;
    const wchar_t* procpara;
    const wchar_t* folder;
    const wchar_t* prefix;
  };
  // "-1" and empty both mean absent. With no window the prefix is the whole line; with one it is
  // the text before "gamehwnd=". launchFolder counts without a window, but PROCPARA does not.
  const Case cases[] = {
      {L"", false, L"", L"", L""},
      {L"gamehwnd=-1,launchFolder=-1", false, L"", L"", L"gamehwnd=-1,launchFolder=-1"},
      {L"gamehwnd=,launchFolder=", false, L"", L"", L"gamehwnd=,launchFolder="},
      {L"a=1,gamehwnd=5,PROCPARA=-1", true, L"", L"", L"a=1,"},
      {L"a=1,gamehwnd=5,PROCPARA=", true, L"", L"", L"a=1,"},
      // A host parameter counts only with a launcher window to replace.
      {L"gamehwnd=-1,PROCPARA=p", false, L"", L"", L"gamehwnd=-1,PROCPARA=p"},
      {L"gamehwnd=-1,launchFolder=D:\\g\\", false, L"", L"D:\\g\\",
       L"gamehwnd=-1,launchFolder=D:\\g\\"},
  };
  for (const Case& c : cases) {
    const UpdaterArgs args = ParseUpdaterArgs(c.line);
    EXPECT_EQ(args.has_launcher_window, c.window) << c.line;
    EXPECT_EQ(args.procpara, c.procpara) << c.line;
    EXPECT_EQ(args.launch_folder, c.folder) << c.line;
    EXPECT_EQ(args.prefix, c.prefix) << c.line;
  }
}

TEST(ParseUpdaterArgs, AMalformedWindowHandleNamesNoWindow) {
  // A gamehwnd value that is present but is not a plain non-negative number in range still sets
  // has_launcher_window, with window 0.
  for (const wchar_t* value : {L"abc", L"12x", L"99999999999", L"-5"}) {
    const UpdaterArgs args = ParseUpdaterArgs(std::wstring(L"gamehwnd=") + value);
    EXPECT_TRUE(args.has_launcher_window) << value;
    EXPECT_EQ(args.launcher_window, 0u) << value;
  }
}

TEST(InstallFolder, LaunchFolderOrTheDefault) {
  const std::wstring fallback = DefaultInstallFolder(L'C', L"\\Users\\player");
  // The drive letter, ":", the home path with a single backslash ensured at its end, then
  // "RvGame\tovy_web/6262\". For example, 'D' with "\Users\p\" gives no doubled backslash, and an
  // empty home puts RvGame right after the drive.
  EXPECT_EQ(fallback, L"C:\\Users\\player\\RvGame\\tovy_web/6262\\");
  EXPECT_EQ(DefaultInstallFolder(L'D', L"\\Users\\p\\"), L"D:\\Users\\p\\RvGame\\tovy_web/6262\\");
  EXPECT_EQ(DefaultInstallFolder(L'C', L""), L"C:\\RvGame\\tovy_web/6262\\");

  struct Case {
    const wchar_t* line;
    const wchar_t* folder;
  };
  // A launchFolder of "-1" or empty falls back to the default; a given folder is used as it
  // stands, with a backslash added when it lacks one.
  const Case cases[] = {
      {L"", L"C:\\Users\\player\\RvGame\\tovy_web/6262\\"},
      {L"gamehwnd=5,launchFolder=-1", L"C:\\Users\\player\\RvGame\\tovy_web/6262\\"},
      {L"gamehwnd=5,launchFolder=", L"C:\\Users\\player\\RvGame\\tovy_web/6262\\"},
      {L"gamehwnd=5,launchFolder=E:\\Game Files\\", L"E:\\Game Files\\"},
      {L"gamehwnd=5,launchFolder=E:\\Game Files", L"E:\\Game Files\\"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseInstallFolder(ParseUpdaterArgs(c.line), fallback), c.folder) << c.line;
  }
}

TEST(LauncherArguments, PrefixSetupNameHostAndPassThrough) {
  struct Case {
    const wchar_t* line;
    const wchar_t* setup;
    const wchar_t* fresh;
    const wchar_t* expected;
  };
  // A host, meaning PROCPARA together with a window, wins over pass-through, which wins over the
  // prefix form. 777 is the updater's own window number, written after "updaterHWND=". Without a
  // window the result is ",SetupName=" plus the setup, or nothing when the setup is empty. In a
  // hand-over, " SetupName=6262," plus ",SetupName=6262" gives the doubled comma.
  const Case cases[] = {
      // A player ran the file: only the setup name.
      {L"", L"6262", L"", L",SetupName=6262"},
      {L"", L"", L"", L""},
      // The launcher's hand-over without a host: the text before gamehwnd=.
      {L" SetupName=6262,gamehwnd=42,,launchFolder=C:\\g\\", L"6262", L"",
       L" SetupName=6262,,SetupName=6262"},
      // With a host: the fresh parameter, our window, the line as received.
      {L"gamehwnd=42,PROCPARA=B,launchFolder=C:\\g\\", L"", L",PROCPARA=C",
       L",PROCPARA=C,updaterHWND=777,gamehwnd=42,PROCPARA=B,launchFolder=C:\\g\\"},
      {L"gamehwnd=42,PROCPARA=B", L"", L"", L",updaterHWND=777,gamehwnd=42,PROCPARA=B"},
      // Pass-through: exactly the launcher's own command line.
      {L" gamehwnd=42,,launchFolder=C:\\g\\,needCmdLineParam=true,realCmdLine=\"ip=1,port=2\"",
       L"6262", L"", L"ip=1,port=2"},
      {L"gamehwnd=42,needCmdLineParam=true,realCmdLine=ip=1", L"", L"", L"ip=1"},
      // Only the exact "true" passes through.
      {L"gamehwnd=42,needCmdLineParam=True,realCmdLine=ip=1", L"", L"", L""},
      // A host wins over the pass-through.
      {L"gamehwnd=42,PROCPARA=B,needCmdLineParam=true,realCmdLine=ip=1", L"", L",PROCPARA=C",
       L",PROCPARA=C,updaterHWND=777,gamehwnd=42,PROCPARA=B,needCmdLineParam=true,realCmdLine=ip="
       L"1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LauncherArguments(ParseUpdaterArgs(c.line), c.setup, c.fresh, 777), c.expected)
        << c.line;
  }
}

TEST(LauncherCommandLine, QuotesThePath) {
  // The quoted path is always followed by one space, even when the arguments are empty; the
  // arguments are then appended as they are, leading comma included.
  EXPECT_EQ(LauncherCommandLine(L"C:\\My Games\\tovy\\", L",SetupName=6262"),
            L"\"C:\\My Games\\tovy\\launch.exe\" ,SetupName=6262");
  EXPECT_EQ(LauncherCommandLine(L"C:\\g\\", L""), L"\"C:\\g\\launch.exe\" ");
}

}  // namespace
}  // namespace lumora::updater
