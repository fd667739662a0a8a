/*
 * Turns demohost script text into Command records. ParseScript splits the text into lines and
 * passes each one to ParseCommand. ParseCommand trims the line, splits off the verb and breaks the
 * rest into whitespace-separated words. It then picks exactly one command form by verb and word
 * count, or sets an error. Number accepts only plain decimal values that fit in 32 bits, and
 * Payload packs such a value into four little-endian bytes. GameCommandLine stands apart and joins
 * a program path, arguments, parameters and a suffix into one process command line.
 */
#include "host_script.h"

#include <sstream>

#include "platform_message.h"

namespace lumora::demohost {
namespace {

// Words longer than 10 characters are refused before the loop, so value stays below 10^10 and the
// uint64 sum cannot overflow. The check below then catches ten-digit values past 4294967295, such
// as "4294967296". Signs, spaces and an empty word all give nullopt.
std::optional<uint32_t> Number(const std::string& word) {
  if (word.empty() || word.size() > 10) return std::nullopt;
  uint64_t value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<uint32_t>(value);
}

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Least significant byte first: 258 gives the bytes 0x02, 0x01, 0x00, 0x00. The result is always
// exactly four bytes, embedded zeros included.
std::string Payload(uint32_t number) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(number >> (8 * i));
  return out;
}

}  // namespace

std::optional<NewConnPolicy> ParsePolicy(const std::string& word) {
  if (word == "answer") return NewConnPolicy::kAnswer;
  if (word == "refuse") return NewConnPolicy::kRefuse;
  if (word == "ignore") return NewConnPolicy::kIgnore;
  return std::nullopt;
}

std::optional<Command> ParseCommand(const std::string& raw_line, std::string& error) {
  error.clear();
  const std::string line = Trim(raw_line);
  // A nullopt with error left empty is how ParseScript tells a skipped line from a bad one.
  if (line.empty() || line[0] == '#') return std::nullopt;
  const size_t space = line.find(' ');
  // With no space, npos makes substr take the whole line as the verb, and rest stays empty.
  const std::string verb = line.substr(0, space);
  const std::string rest = space == std::string::npos ? "" : Trim(line.substr(space + 1));
  std::istringstream words(rest);
  std::vector<std::string> args;
  for (std::string word; words >> word;) args.push_back(word);

  Command command;
  command.text = line;
  if (verb == "boss" && args.size() == 1 && (args[0] == "show" || args[0] == "hide")) {
    command.kind = Command::kSend;
    command.type = SC_BOSS_KEY;
    command.payload = Payload(args[0] == "show" ? 1 : 0);
  } else if (verb == "top" && args.empty()) {
    command.kind = Command::kSend;
    command.type = SC_BRING_TO_TOP;
  } else if (verb == "hallparam" && !rest.empty()) {
    command.kind = Command::kSend;
    command.type = SC_HALL_PARAM;
    command.payload = rest;
  } else if (verb == "hallversion" && args.size() == 1 && Number(args[0])) {
    command.kind = Command::kSend;
    command.type = SC_HALL_VERSION;
    command.payload = Payload(*Number(args[0]));
  } else if (verb == "send" && !args.empty() && Number(args[0])) {
    command.kind = Command::kSend;
    command.type = *Number(args[0]);
    const size_t text_start = rest.find_first_of(" \t");
    if (text_start != std::string::npos) command.payload = Trim(rest.substr(text_start));
  } else if (verb == "newconn" && args.size() == 1 && ParsePolicy(args[0])) {
    command.kind = Command::kNewConn;
    command.policy = *ParsePolicy(args[0]);
  } else if (verb == "wait" && args.size() == 1 && Number(args[0])) {
    command.kind = Command::kWait;
    command.milliseconds = *Number(args[0]);
  } else if (verb == "waitfor" && !args.empty() &&
             (args[0] == "connected" || args[0] == "broken" || args[0] == "message")) {
    command.kind = Command::kWaitFor;
    command.event = args[0];
    // Used when no time-out word follows.
    command.milliseconds = 30000;
    // "waitfor connected|broken [MS]", "waitfor message [TYPE [MS]]"
    size_t next = 1;
    if (args[0] == "message" && next < args.size()) {
      if (!Number(args[next])) {
        error = "waitfor: not a message type: " + args[next];
        return std::nullopt;
      }
      command.event_type = *Number(args[next++]);
      // "waitfor message 300" fails here even though 300 parsed as a number.
      if (*command.event_type > 255) {
        error = "waitfor: message types above 255 are not counted";
        return std::nullopt;
      }
    }
    // Any word left after the event (and after the type, for message) is the time-out. For
    // connected and broken this is args[1], so "waitfor connected 500" waits 500 ms.
    if (next < args.size()) {
      if (!Number(args[next])) {
        error = "waitfor: not a time-out: " + args[next];
        return std::nullopt;
      }
      command.milliseconds = *Number(args[next++]);
    }
    if (next != args.size()) {
      error = "waitfor: too many words in '" + line + "'";
      return std::nullopt;
    }
  } else if (verb == "disconnect" && args.empty()) {
    command.kind = Command::kDisconnect;
  } else if (verb == "quit" && args.empty()) {
    command.kind = Command::kQuit;
  } else {
    error = "not a command: '" + line + "'";
    return std::nullopt;
  }
  // Checked for every kind of command. Only send-type commands set a payload, so only they can
  // fail here.
  if (command.payload.size() > kPlatformPayloadCapacity) {
    error = "payload longer than " + std::to_string(kPlatformPayloadCapacity) + " bytes";
    return std::nullopt;
  }
  return command;
}

bool ParseScript(const std::string& text, std::vector<Command>& commands, std::string& error) {
  std::istringstream lines(text);
  int number = 0;
  // number counts every line, blank and comment lines included, so the reported line matches the
  // file.
  for (std::string line; std::getline(lines, line);) {
    ++number;
    std::string line_error;
    auto command = ParseCommand(line, line_error);
    if (command) {
      // Commands are appended to whatever the vector already holds. On failure, the commands from
      // earlier lines stay in it.
      commands.push_back(*command);
    } else if (!line_error.empty()) {
      error = "line " + std::to_string(number) + ": " + line_error;
      return false;
    }
  }
  return true;
}

std::string GameCommandLine(const std::string& program, const std::vector<std::string>& args,
                            const std::string& params, const std::string& suffix) {
  // The program is always quoted. An argument is quoted only when it contains a space, and any
  // quotes inside it are left as they are.
  std::string line = "\"" + program + "\"";
  for (const auto& arg : args) {
    line += ' ';
    line += arg.find(' ') == std::string::npos ? arg : "\"" + arg + "\"";
  }
  line += ' ';
  // A comma is added after params only if one is missing, so "a=1" and "a=1," both give
  // "a=1,PROCPARA=...". With empty params, "PROCPARA=" follows the space directly.
  if (!params.empty()) {
    line += params;
    if (params.back() != ',') line += ',';
  }
  line += "PROCPARA=" + suffix;
  return line;
}

}  // namespace lumora::demohost
