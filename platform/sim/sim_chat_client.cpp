/*
 * Simulates a chat client in memory: clicks, keys and typed text change its contacts, draft and
 * focus, and painting draws that state. A click focuses the text box or opens a row, paste and
 * typing add to the draft, and the send key passes it to press_enter(), which logs the attempt
 * whether or not it is delivered. The open conversation is held as an index into the contact list,
 * so code that reorders the list must set it again.
 */
#include "platform/sim/sim_chat_client.h"

#include <algorithm>
#include <utility>

#include "platform/sim/sim_chat_scene.h"

namespace quelora::platform::sim {

namespace {

constexpr std::uint8_t kVkReturn = 13;
constexpr std::uint8_t kVkV = 86;

}  // namespace

void SimChatClient::add_contact(const std::string& name) { index(name); }

void SimChatClient::receive(const std::string& name, const std::string& text) {
  SimContact& c = contact(name);
  c.history.push_back({SimMessage::Kind::incoming, text});
  // A message for the open conversation counts as read on arrival; for another one it stays unread
  // until open() resets the count.
  if (open_conversation() != name) ++c.unread;
}

void SimChatClient::add_sent(const std::string& name, const std::string& text) {
  contact(name).history.push_back({SimMessage::Kind::outgoing, text});
}

void SimChatClient::add_system_row(const std::string& name, const std::string& text) {
  contact(name).history.push_back({SimMessage::Kind::system, text});
}

void SimChatClient::open(const std::string& name) {
  const std::size_t next = index(name);
  switch (style_.draft_on_switch) {
    case DraftOnSwitch::per_conversation:
      // The old draft is stored before the new one is loaded. Reopening the same conversation
      // therefore moves its draft out and straight back, losing only the focus.
      if (open_) contacts_[*open_].draft = std::move(draft_);
      draft_ = std::exchange(contacts_[next].draft, {});
      input_focused_ = false;
      break;
    // Both the draft and the focus carry over, so text typed for one conversation can be sent to
    // the next.
    case DraftOnSwitch::kept:
      break;
    case DraftOnSwitch::cleared:
      draft_.clear();
      input_focused_ = false;
      break;
  }
  open_ = next;
  contacts_[next].unread = 0;
}

void SimChatClient::type(const std::string& text) {
  if (input_focused_ && open_) draft_ += text;
}

void SimChatClient::move_to_top(const std::string& name) {
  const SimContact* c = find(name);
  if (!c) return;
  // The name is noted before the rotation because open_ is a position. With A, B, C and B open at
  // 1, moving C up gives C, A, B, and open_ must become 2.
  const std::optional<std::string> was_open = open_conversation();
  const auto it = contacts_.begin() + (c - contacts_.data());
  std::rotate(contacts_.begin(), it, it + 1);
  if (was_open) open_ = index(*was_open);
}

std::optional<std::string> SimChatClient::open_conversation() const {
  if (!open_) return std::nullopt;
  return contacts_[*open_].name;
}

int SimChatClient::unread(const std::string& name) const {
  const SimContact* c = find(name);
  return c ? c->unread : 0;
}

const std::vector<SimMessage>& SimChatClient::history(const std::string& name) const {
  // Gives unknown names an empty list that outlives the call, since the result is a reference.
  static const std::vector<SimMessage> none;
  const SimContact* c = find(name);
  return c ? c->history : none;
}

Image SimChatClient::paint(int width, int height) const {
  return render_scene(compose_chat_scene(*this, width, height), width, height);
}

std::vector<SimTextLine> SimChatClient::text_lines(int width, int height) const {
  return compose_chat_scene(*this, width, height).lines;
}

void SimChatClient::click(int x, int y, int width, int height) {
  const Rect box = skin_.text_area(width, height);
  if (x >= box.left && x < box.right && y >= box.top && y < box.bottom) {
    input_focused_ = true;
    return;
  }
  const int row = skin_.row_at(x, y);
  // row_at() knows neither the number of contacts nor the window's height, so both are checked
  // here. A click below the last row only drops the focus.
  if (row >= 0 && static_cast<std::size_t>(row) < contacts_.size() && y < height) {
    open(contacts_[static_cast<std::size_t>(row)].name);
    return;
  }
  input_focused_ = false;
}

void SimChatClient::key_down(std::uint8_t virtual_key, bool ctrl_down, const std::optional<std::string>& clipboard) {
  if (virtual_key == kVkV && ctrl_down && clipboard) {
    // Recorded even without focus, so that press_enter() can log text that was pasted but never
    // reached the draft.
    pasted_ += *clipboard;
    if (input_focused_) draft_ += *clipboard;
  } else if (virtual_key == kVkReturn) {
    // With SendKey::enter, plain Enter sends and Ctrl+Enter adds a line break; otherwise the two
    // swap.
    const bool sends = style_.send_key == SendKey::enter ? !ctrl_down : ctrl_down;
    if (sends) {
      press_enter();
    } else if (input_focused_) {
      draft_ += "\n";
    }
  }
}

void SimChatClient::press_enter() {
  // Built before the draft is cleared, so the log keeps the text. An undelivered attempt leaves
  // the draft in place, but the pasted text is forgotten either way.
  SimSend send{open_conversation().value_or(""), input_focused_ ? draft_ : pasted_, input_focused_, false};
  send.delivered = input_focused_ && open_ && !draft_.empty();
  if (send.delivered) {
    contacts_[*open_].history.push_back({SimMessage::Kind::outgoing, draft_});
    draft_.clear();
  }
  pasted_.clear();
  sends_.push_back(std::move(send));
}

std::size_t SimChatClient::index(const std::string& name) {
  const SimContact* c = find(name);
  if (c) return static_cast<std::size_t>(c - contacts_.data());
  // Appending keeps existing positions, open_ included, but may move the contacts in memory: a
  // reference from contact() must not be used after another name is added.
  contacts_.push_back({name, {}, 0});
  return contacts_.size() - 1;
}

SimContact& SimChatClient::contact(const std::string& name) { return contacts_[index(name)]; }

const SimContact* SimChatClient::find(const std::string& name) const {
  const auto it = std::find_if(contacts_.begin(), contacts_.end(), [&](const SimContact& c) { return c.name == name; });
  return it == contacts_.end() ? nullptr : &*it;
}

}  // namespace quelora::platform::sim
