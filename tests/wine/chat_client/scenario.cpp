/*
 * Turns script text into changes to a Scenario, where the vector's order is the session list and
 * `open` is an index into it. apply_script cuts the text into lines, apply picks a handler by the
 * first word, and the handlers find or create the conversation by name. Because `open` is a
 * position, a reorder has to correct it; move_to_top does so for live messages and for the owner's
 * sends.
 */
#include "tests/wine/chat_client/scenario.h"

#include <algorithm>
#include <charconv>
#include <sstream>

namespace quelora::testclient {
namespace {

std::string trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

int find_conversation(const Scenario& scenario, const std::string& name) {
  for (std::size_t i = 0; i < scenario.conversations.size(); ++i) {
    if (scenario.conversations[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

// The exact name is the key. A new row goes to the bottom, and the insertion can invalidate
// references into the vector.
int ensure_conversation(Scenario& scenario, const std::string& name) {
  const int found = find_conversation(scenario, name);
  if (found >= 0) return found;
  scenario.conversations.push_back(Conversation{name, {}, 0, {}});
  return static_cast<int>(scenario.conversations.size()) - 1;
}

// A conversation with fresh activity moves to the top of the session list, as in the client.
int move_to_top(Scenario& scenario, int index) {
  auto& rows = scenario.conversations;
  // Rotating keeps the other rows in order: A B C D with index 2 becomes C A B D.
  std::rotate(rows.begin(), rows.begin() + index, rows.begin() + index + 1);
  if (scenario.open == index) {
    scenario.open = 0;
  } else if (scenario.open >= 0 && scenario.open < index) {
    // Rows above the moved one slid down by one: with index 2, open 0 becomes 1 while open 3
    // stays.
    ++scenario.open;
  }
  return 0;
}

// "NAME: TEXT" -> (NAME, TEXT); empty name when the separator is missing.
std::pair<std::string, std::string> split_message(const std::string& rest) {
  // Only the first colon splits, so "Ann: at 10:30" gives "Ann" and "at 10:30".
  const auto colon = rest.find(':');
  if (colon == std::string::npos) return {"", ""};
  return {trim(rest.substr(0, colon)), trim(rest.substr(colon + 1))};
}

bool add_message(Scenario& scenario, const std::string& rest, bool outgoing, bool live) {
  auto [name, text] = split_message(rest);
  if (name.empty() || text.empty()) return false;
  int index = ensure_conversation(scenario, name);
  if (live) index = move_to_top(scenario, index);
  // Taken after the insertion and the move, as either could leave an earlier reference on the
  // wrong row.
  auto& conversation = scenario.conversations[index];
  conversation.messages.push_back(Message{outgoing, text});
  if (!outgoing && scenario.open != index) ++conversation.unread;
  return true;
}

bool set_unread(Scenario& scenario, const std::string& rest) {
  const auto space = rest.find(' ');
  if (space == std::string::npos) return false;
  int count = 0;
  const auto digits = rest.substr(0, space);
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
  const std::string name = trim(rest.substr(space + 1));
  // Digits must fill the whole field: "3x Ann" parses 3 but stops at the x and is refused before a
  // row is created.
  if (error != std::errc() || end != digits.data() + digits.size() || name.empty()) return false;
  scenario.conversations[ensure_conversation(scenario, name)].unread = count;
  return true;
}

bool apply(Scenario& scenario, const std::string& line, bool live) {
  const std::string command = trim(line);
  const auto space = command.find(' ');
  if (space == std::string::npos) return false;
  const std::string word = command.substr(0, space);
  const std::string rest = trim(command.substr(space + 1));
  if (word == "contact") return ensure_conversation(scenario, rest) >= 0;
  if (word == "in") return add_message(scenario, rest, false, live);
  if (word == "out") return add_message(scenario, rest, true, live);
  if (word == "unread") return set_unread(scenario, rest);
  if (word == "open") {
    open_conversation(scenario, ensure_conversation(scenario, rest));
    return true;
  }
  // The inbox's "window ..." lines end here and count as ignored; main.cpp acts on them from the
  // same text.
  return false;
}

}  // namespace

int apply_script(Scenario& scenario, const std::string& text, bool live) {
  std::istringstream lines(text);
  std::string line;
  int ignored = 0;
  while (std::getline(lines, line)) {
    const std::string command = trim(line);
    if (command.empty() || command[0] == '#') continue;
    if (!apply(scenario, command, live)) ++ignored;
  }
  return ignored;
}

void open_conversation(Scenario& scenario, int index) {
  if (index < 0 || index >= static_cast<int>(scenario.conversations.size())) return;
  scenario.open = index;
  scenario.conversations[index].unread = 0;
}

bool send_in_open(Scenario& scenario, const std::string& text) {
  if (scenario.open < 0) return false;
  // The moved row is the open one, so `open` becomes 0 as well and still names the same
  // conversation.
  const int index = move_to_top(scenario, scenario.open);
  scenario.conversations[index].messages.push_back(Message{true, text});
  return true;
}

}  // namespace quelora::testclient
