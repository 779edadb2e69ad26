// The simulated chat client: conversations, the open one, the input box, and how it
// reacts to posted clicks and to Ctrl+V / Enter. Its look is drawn by sim_chat_scene.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/sim_window.h"

namespace quelora::platform::sim {

struct SimMessage {
  enum class Kind { incoming, outgoing, system };
  Kind kind = Kind::incoming;
  std::string text{};  // "\n" starts a new line inside the bubble
  friend bool operator==(const SimMessage&, const SimMessage&) = default;
};

struct SimContact {
  std::string name{};
  std::vector<SimMessage> history{};
  int unread = 0;  // > 0 shows a red badge on the row
};

// One Enter pressed while the client had the foreground.
struct SimSend {
  std::string conversation{};  // the conversation open at that moment ("" when none)
  std::string text{};          // what had been pasted since the previous Enter
  bool input_focused = false;
  bool delivered = false;  // a green bubble was added (focus and text present)
};

struct SimChatStyle {
  // Some light themes mark the open conversation's row grey instead of green.
  bool green_selection = true;
  // A client whose input area shows no separator line (a theme or build the daemon cannot
  // measure).
  bool input_separator = true;
};

class SimChatClient final : public SimWindowContent {
 public:
  explicit SimChatClient(SimChatStyle style = {}) : style_(style) {}

  // Scripting. Rows appear top to bottom in the order contacts are added; a contact
  // named in a call below is added first when missing.
  void add_contact(const std::string& name);
  // The contact writes: a bubble when the conversation is open, else an unread badge.
  void receive(const std::string& contact, const std::string& text);
  // An owner's message sent earlier (outgoing bubble), without touching the input box.
  void add_sent(const std::string& contact, const std::string& text);
  // A centred grey row such as a time ("21:30") or a recall notice.
  void add_system_row(const std::string& contact, const std::string& text);
  // As if the owner clicked the row: opens it, clears its badge, input box unfocused.
  void open(const std::string& contact);
  void move_to_top(const std::string& contact);

  // Observation.
  std::optional<std::string> open_conversation() const;
  bool input_focused() const { return input_focused_; }
  const std::string& draft() const { return draft_; }
  int unread(const std::string& contact) const;
  const std::vector<SimMessage>& history(const std::string& contact) const;
  const std::vector<SimContact>& contacts() const { return contacts_; }
  const std::vector<SimSend>& sends() const { return sends_; }
  const SimChatStyle& style() const { return style_; }

  // SimWindowContent
  Image paint(int width, int height) const override;
  std::vector<SimTextLine> text_lines(int width, int height) const override;
  void click(int x, int y, int width, int height) override;
  void key_down(std::uint8_t virtual_key, bool ctrl_down, const std::optional<std::string>& clipboard) override;

 private:
  // The contact's row, added at the bottom when missing.
  std::size_t index(const std::string& name);
  SimContact& contact(const std::string& name);
  const SimContact* find(const std::string& name) const;
  void press_enter();

  SimChatStyle style_;
  std::vector<SimContact> contacts_;
  std::optional<std::size_t> open_;  // index into contacts_
  bool input_focused_ = false;
  std::string draft_;
  std::string pasted_;  // pasted since the last Enter, focus or not
  std::vector<SimSend> sends_;
};

}  // namespace quelora::platform::sim
