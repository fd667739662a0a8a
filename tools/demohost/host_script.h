// The commands demohost runs once the game side is connected, given with
// --do on its command line or one per line in a --script file.
//
//   boss show|hide          SC_BOSS_KEY with 1 / 0
//   top                     SC_BRING_TO_TOP
//   hallparam TEXT          SC_HALL_PARAM with the text
//   hallversion N           SC_HALL_VERSION with the number
//   send TYPE [TEXT]        any type, optional text payload
//   newconn answer|refuse|ignore   how CS_REQUEST_NEWCONN is answered
//   wait MS                 pause
//   waitfor connected|broken [MS]
//   waitfor message [TYPE [MS]]
//                           wait for the next such event (default 30000 ms;
//                           a time-out ends the host with exit status 1)
//   disconnect              drop every connection
//   quit                    end the host
// Blank lines and lines starting with "#" are skipped.
//
// Portable: parsing only; the host carries the commands out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumora::demohost {

enum class NewConnPolicy { kAnswer, kRefuse, kIgnore };

struct Command {
  enum Kind {
    kSend,     // type + payload
    kNewConn,  // policy
    kWait,     // milliseconds
    kWaitFor,  // event (+ type) + milliseconds
    kDisconnect,
    kQuit,
  } kind = kQuit;
  uint32_t type = 0;
  std::string payload;
  NewConnPolicy policy = NewConnPolicy::kAnswer;
  uint32_t milliseconds = 0;
  std::string event;                   // "connected", "broken", "message"
  std::optional<uint32_t> event_type;  // for "message"
  std::string text;                    // the line as given, for the log
};

// One line; nullopt with error set when it is not a command. Blank and
// comment lines give a nullopt with an empty error.
std::optional<Command> ParseCommand(const std::string& line, std::string& error);

// A whole script; false with "line N: ..." in error on the first bad line.
bool ParseScript(const std::string& text, std::vector<Command>& commands, std::string& error);

std::optional<NewConnPolicy> ParsePolicy(const std::string& word);

// The game's command line: "\"PROGRAM\" ARGS [PARAMS,]PROCPARA=SUFFIX".
std::string GameCommandLine(const std::string& program, const std::vector<std::string>& args,
                            const std::string& params, const std::string& suffix);

}  // namespace lumora::demohost
