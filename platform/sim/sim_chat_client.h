// The simulated chat client: conversations, the open one, the input box, and how it
// reacts to posted clicks and to Ctrl+V / Enter. Its look is drawn by sim_chat_scene.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/client_skin.h"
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
  std::string draft{};  // the box's text while another conversation is open
};

// One Enter pressed while the client had the foreground.
struct SimSend {
  std::string conversation{};  // the conversation open at that moment ("" when none)
  std::string text{};          // what had been pasted since the previous Enter
  bool input_focused = false;
  bool delivered = false;  // a green bubble was added (focus and text present)
};

// What the input box does with its text when another conversation is opened.
enum class DraftOnSwitch {
  per_conversation,  // each conversation keeps its own draft, as the real client does
  kept,              // the box keeps its text and focus across the switch
  cleared,           // the box is emptied
};

enum class SendKey { enter, ctrl_enter };

struct SimChatStyle {
  SkinId skin = SkinId::v39_light;
  double scale = 1.0;
  InputHeight input_height = InputHeight::tall;
  // A client whose input area shows no separator line or box outline (a theme or build the
  // daemon cannot measure).
  bool input_separator = true;
  DraftOnSwitch draft_on_switch = DraftOnSwitch::per_conversation;
  // The key that sends; with Ctrl+Enter chosen, a plain Enter starts a new line in the box.
  SendKey send_key = SendKey::enter;
};

class SimChatClient final : public SimWindowContent {
 public:
  explicit SimChatClient(SimChatStyle style = {})
      : style_(style), skin_(client_skin(style.skin, style.scale, style.input_height)) {}

  // Scripting. Rows appear top to bottom in the order contacts are added; a contact
  // named in a call below is added first when missing.
  void add_contact(const std::string& name);
  // The contact writes: a bubble when the conversation is open, else an unread badge.
  void receive(const std::string& contact, const std::string& text);
  // An owner's message sent earlier (outgoing bubble), without touching the input box.
  void add_sent(const std::string& contact, const std::string& text);
  // A centred grey row such as a time ("21:30") or a recall notice.
  void add_system_row(const std::string& contact, const std::string& text);
  // As if the owner clicked the row: opens it, clears its badge, input box unfocused; the
  // box's text follows the style's DraftOnSwitch.
  void open(const std::string& contact);
  // The owner types into the box; keys go nowhere while it has no focus.
  void type(const std::string& text) override;
  // The owner empties the box (select all, delete).
  void clear_box() { draft_.clear(); }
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
  const ClientSkin& skin() const { return skin_; }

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
  ClientSkin skin_;
  std::vector<SimContact> contacts_;
  std::optional<std::size_t> open_;  // index into contacts_
  bool input_focused_ = false;
  std::string draft_;
  std::string pasted_;  // pasted since the last Enter, focus or not
  std::vector<SimSend> sends_;
};

}  // namespace quelora::platform::sim
