// The test chat client's conversations and the small text format that scripts them.
//
// One command per line (UTF-8, "#" starts a comment line):
//   contact NAME          adds a session row (rows keep the order of first mention)
//   in NAME: TEXT         NAME sends TEXT (unread unless NAME's conversation is open)
//   out NAME: TEXT        the owner's earlier message to NAME
//   unread N NAME         sets NAME's unread badge to N
//   open NAME             opens NAME's conversation
// The same commands arrive while running through the inbox file.
#pragma once

#include <string>
#include <vector>

namespace quelora::testclient {

struct Message {
  bool outgoing = false;
  std::string text;
};

struct Conversation {
  std::string name;
  std::vector<Message> messages;
  int unread = 0;
  std::string draft;  // the input box's text while another conversation is open (--draft per-conversation)
};

struct Scenario {
  std::vector<Conversation> conversations;  // session rows, top first
  int open = -1;                            // index of the open conversation, -1 when none
};

// Applies every line of a text; returns the number of lines that were not commands.
// Live commands (the inbox) move a conversation with a new message to the top of the list.
int apply_script(Scenario& scenario, const std::string& text, bool live);

// Opens a conversation by row index and clears its badge.
void open_conversation(Scenario& scenario, int index);

// The owner sends TEXT in the open conversation; false when none is open.
bool send_in_open(Scenario& scenario, const std::string& text);

}  // namespace quelora::testclient
