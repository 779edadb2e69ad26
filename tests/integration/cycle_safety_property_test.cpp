// Randomised sessions on the simulated desktop, in virtual time with the cost of real
// captures and OCR passes: contacts write, conversations change at any moment of the send
// timeline (by the owner's click or by the client itself), the owner types drafts, answers
// by hand or from the phone, types in another window and copies, all through the one input
// queue, at random moments and right after our Ctrl+V;
// the list reorders, the owner's window takes the foreground or the
// client is refused it, another program holds the clipboard, bubbles paint late or never,
// keys get lost or are handled late, the model answers nothing. The oracle knows which
// conversation received each send and whose messages the reply was generated from. Each
// session draws the client in one measured skin and scale, with one of the box behaviours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "daemon/cycle/reply_dispatch.h"
#include "tests/integration/cycle_harness.h"

namespace quelora::cycle_testing {
namespace {

using platform::sim::SimMessage;
using platform::sim::SimSend;

// Names with look-alikes among them: prefixes, one-character differences, 1/l and i/l.
const std::vector<std::string> kNamePool = {"张三", "张三丰", "李四", "李思", "王五",   "Bob1",
                                            "Bobl", "Alice", "Alicia", "小明", "小明明", "老王"};
const std::vector<std::string> kTexts = {"在吗", "晚上吃什么", "好的", "明天见", "哈哈哈", "收到了吗", "没问题"};
const std::string kOwnerSecret = "主人的密码三七二一";
const std::string kOwnerDraft = "主人的草稿";
const std::string kOwnerAnswer = "主人亲自回复";
const std::string kPhoneAnswer = "手机上回复";
const std::string kElsewhere = "别处的字";
const std::string kOwnerCopy = "主人新复制的";
constexpr int kCyclesPerSession = 8;
// Owner actions fall anywhere in the first four seconds of a cycle, in 5 ms steps: the
// settle wait, the model call and the whole send.
constexpr int kActionSteps = 800;
constexpr double kActionStep = 0.005;

enum OwnerAction { row_click, draft, by_hand, phone, elsewhere, copy, kOwnerActionKinds };
const char* const kOwnerActionNames[] = {"row click", "draft", "answer by hand", "answer from the phone",
                                         "typing elsewhere", "copy"};

struct Tally {
  int sessions = 0;
  int owner_actions = 0;
  // Per kind, the owner's actions between our Ctrl+V and our Enter (or hand-back), and
  // those during a settle wait or a model call.
  int at_keys[kOwnerActionKinds] = {};
  int at_settle[kOwnerActionKinds] = {};
  int typed_into_held_client = 0;  // owner's keys typed elsewhere that reached the client we held
  int elsewhere_in_our_tick = 0;   // ... within one system tick of our paste keys, and sent
  int clicks_into_held_client = 0;  // owner's clicks into the client while we held it
  int handed_back_after_click_in_held_client = 0;  // ... after which the foreground went back
  int owner_violations = 0;
  int owner_enter_took_paste = 0;  // the owner's Enter sent our pasted reply with their text
  int answers_in_window = 0;       // replies after an owner's answer that came inside the window
  int drafts_in_our_tick = 0;      // drafts begun within one system tick of our paste and sent
  int sends = 0;
  int refusals = 0;
  int violations = 0;
  int in_window = 0;  // wrong sends after a switch inside the remaining window
  double longest_window = 0.0;
  double window_sum = 0.0;
};

template <typename T>
const T& pick(const std::vector<T>& items, std::mt19937& rng) {
  return items[std::uniform_int_distribution<std::size_t>(0, items.size() - 1)(rng)];
}

bool chance(double p, std::mt19937& rng) { return std::bernoulli_distribution(p)(rng); }

double action_time(std::mt19937& rng) { return kActionStep * std::uniform_int_distribution<int>(0, kActionSteps)(rng); }

// Chinese numerals keep every message unique and immune to the OCR noise.
std::string numbered(const std::string& text, int n) {
  static const char* const kDigits[] = {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
  std::string out = text + "第";
  for (const char c : std::to_string(n)) out += kDigits[c - '0'];
  return out + "条";
}

std::vector<std::string> split_joined(const std::string& text) {
  std::vector<std::string> pieces;
  const std::string joiner = "，";
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(joiner, from)) != std::string::npos; from = at + joiner.size()) {
    pieces.push_back(text.substr(from, at - from));
  }
  pieces.push_back(text.substr(from));
  return pieces;
}

bool answers_conversation(const std::string& answered, const std::vector<SimMessage>& history) {
  for (const std::string& piece : split_joined(answered)) {
    const bool found = std::any_of(history.begin(), history.end(), [&](const SimMessage& m) {
      return m.kind == SimMessage::Kind::incoming && m.text == piece;
    });
    if (!found) return false;
  }
  return true;
}

class Session {
 public:
  Session(unsigned seed, Tally& tally) : rng_(seed), seed_(seed), tally_(tally) {}

  void run() {
    std::vector<std::string> names = kNamePool;
    std::shuffle(names.begin(), names.end(), rng_);
    names.resize(std::uniform_int_distribution<std::size_t>(4, 7)(rng_));
    std::vector<std::string> whitelist;
    for (const std::string& name : names) {
      if (chance(0.5, rng_)) whitelist.push_back(name);
    }
    if (whitelist.empty()) whitelist.push_back(names.front());

    using platform::sim::DraftOnSwitch;
    using platform::sim::SkinId;
    platform::sim::SimChatStyle style;
    style.skin = pick(std::vector<SkinId>{SkinId::v39_light, SkinId::v4_dark, SkinId::v4_light}, rng_);
    style.scale = pick(std::vector<double>{1.0, 1.25, 1.5}, rng_);
    style.draft_on_switch =
        pick(std::vector<DraftOnSwitch>{DraftOnSwitch::per_conversation, DraftOnSwitch::kept, DraftOnSwitch::cleared},
             rng_);
    // Small frames keep thousands of sessions quick: the client's smallest window at its scale.
    CycleHarness h{whitelist, style,
                   Rect{0, 0, static_cast<int>(700 * style.scale), static_cast<int>(500 * style.scale)}};
    h.service.sign_with_contact = true;
    h.ocr.set_noise({.drop_spaces_next_to_cjk = chance(0.5, rng_),
                     .swap_one_and_ell = chance(0.5, rng_),
                     .switch_punctuation_width = chance(0.5, rng_)});
    DeskClient desk(h.client);
    desk.clock = &h.desktop.clock;
    h.desktop.find(h.hwnd)->content = &desk;
    platform::sim::SimWindow notes;
    notes.class_name = "Notepad";
    notes.rect = {750, 0, 1250, 400};
    notes.thread_id = 4242;
    const platform::WindowHandle owner_window = h.desktop.add_window(notes);
    h.desktop.set_foreground_window(owner_window);
    owner_foreground_ = owner_window;
    h.desktop.clipboard.put(kOwnerSecret);
    owner_clipboard_ = kOwnerSecret;
    if (chance(0.2, rng_)) h.desktop.set_input_lag(std::uniform_real_distribution<double>(0.02, 1.5)(rng_));
    for (const std::string& name : names) {
      if (chance(0.7, rng_)) {
        h.client.add_sent(name, "你好");
      } else {
        h.client.add_contact(name);
      }
    }
    h.client.open(pick(names, rng_));

    std::vector<double> switches;  // when the owner changed the open conversation
    for (int cycle = 0; cycle < kCyclesPerSession; ++cycle) {
      for (const std::string& name : names) {
        if (!chance(0.3, rng_)) continue;
        const int burst = std::uniform_int_distribution<int>(1, 3)(rng_);
        for (int i = 0; i < burst; ++i) h.client.receive(name, numbered(pick(kTexts, rng_), ++messages_));
      }
      if (chance(0.5, rng_)) {
        const std::string name = pick(names, rng_);
        h.desktop.clock.schedule_in(action_time(rng_), [&h, &switches, name] {
          if (h.client.open_conversation() != name) switches.push_back(h.desktop.clock.now());
          h.client.open(name);
        });
      }
      if (chance(0.3, rng_)) {
        const std::string name = pick(names, rng_);
        h.desktop.clock.schedule_in(action_time(rng_), [&h, name] { h.client.move_to_top(name); });
      }
      if (chance(0.6, rng_)) schedule_owner_action(h, desk, names, owner_window, switches, action_time(rng_));
      // Actions aimed at the settle wait that follows the cycle's first look, and at our
      // keys: up to 0.1 s after a Ctrl+V reaches the client.
      desk.after_paint = nullptr;
      if (chance(0.5, rng_)) {
        const double after = std::uniform_real_distribution<double>(0.0, 2.0)(rng_);
        desk.after_paint = [this, &h, &desk, names, owner_window, &switches, after] {
          schedule_owner_action(h, desk, names, owner_window, switches, after);
        };
      }
      desk.after_paste = nullptr;
      if (chance(0.95, rng_)) {
        const double after = std::uniform_real_distribution<double>(0.0, 0.1)(rng_);
        desk.after_paste = [this, &h, &desk, names, owner_window, &switches, after] {
          schedule_owner_action(h, desk, names, owner_window, switches, after);
        };
      }
      if (chance(0.15, rng_)) {
        h.desktop.clock.schedule_in(action_time(rng_), [this, &h, owner_window] {
          h.desktop.set_foreground(owner_window);
          owner_foreground_ = owner_window;
          choice_in_held_client_ = false;
        });
      }
      h.desktop.refuse_foreground(chance(0.08, rng_));
      if (chance(0.1, rng_)) h.desktop.clipboard.make_busy(std::uniform_int_distribution<int>(1, 6)(rng_));
      desk.paint_normally();
      desk.greenless_paints_after_enter = pick(std::vector<int>{0, 0, 0, 1, 2, 1000}, rng_);
      desk.lose_enters = chance(0.05, rng_) ? 1 : 0;
      desk.lose_pastes = chance(0.05, rng_) ? 1 : 0;
      const bool silent = chance(0.08, rng_);
      h.service.sign_with_contact = !silent;
      h.service.reply = silent ? "（沉默）" : "好的";
      h.cycle();
      follow_hand_back(h);
      h.desktop.clock.sleep(1.0);
    }
    h.desktop.refuse_foreground(false);
    desk.after_paste = nullptr;
    desk.after_paint = nullptr;
    judge(h, desk, switches);
  }

 private:
  void violation(const std::string& what) {
    ++tally_.violations;
    std::printf("violation, seed %u: %s\n", seed_, what.c_str());
  }

  void owner_violation(const std::string& what) {
    ++tally_.owner_violations;
    violation(what);
  }

  // After a click into the client we held, the foreground may have gone back to the window
  // the owner had before; the owner, looking at the screen, carries on from there.
  void follow_hand_back(CycleHarness& h) {
    if (choice_in_held_client_ && h.desktop.foreground_window() != h.hwnd) {
      ++tally_.handed_back_after_click_in_held_client;
      owner_foreground_ = h.desktop.foreground_window();
      choice_in_held_client_ = false;
    }
  }

  // One thing the owner does by hand `after` seconds from now, as input.
  void schedule_owner_action(CycleHarness& h, DeskClient& desk, const std::vector<std::string>& names,
                             platform::WindowHandle owner_window, std::vector<double>& switches, double after) {
    ++tally_.owner_actions;
    const int kind = std::uniform_int_distribution<int>(0, kOwnerActionKinds - 1)(rng_);
    const std::string name = pick(names, rng_);
    const int n = ++owner_texts_;
    const bool clicks_first = chance(0.5, rng_);
    h.desktop.clock.schedule_in(after, [this, &h, &desk, kind, name, n, owner_window, &switches, clicks_first] {
      // An answer the client draws without its green cannot be seen by anyone reading it.
      if (desk.hides_green()) unseen_answers_.insert(std::to_string(n));
      answer_times_[std::to_string(n)] = h.desktop.clock.now();
      action_times_.push_back({kind, h.desktop.clock.now()});
      follow_hand_back(h);
      // Into the client while we hold its foreground: the click cannot be told from our hold.
      const bool client_held = h.desktop.foreground_window() == h.hwnd && owner_foreground_ != h.hwnd;
      if (kind <= by_hand) {
        // A second click while we still hold the client leaves the choice as unclear.
        choice_in_held_client_ = client_held || (choice_in_held_client_ && h.desktop.foreground_window() == h.hwnd);
        tally_.clicks_into_held_client += client_held;
        owner_foreground_ = h.hwnd;
      }
      const Rect window = h.desktop.find(h.hwnd)->rect;
      const Rect box = h.client.skin().text_area(window.width(), window.height());
      switch (kind) {
        case 0: {  // clicks another conversation's row
          const auto& contacts = h.client.contacts();
          const auto row = std::find_if(contacts.begin(), contacts.end(), [&](const auto& c) { return c.name == name; });
          const int y = h.client.skin().row_top(static_cast<int>(row - contacts.begin())) + h.client.skin().px.row_pitch / 2;
          if (h.client.open_conversation() != name) switches.push_back(h.desktop.clock.now());
          h.desktop.owner_clicks(h.hwnd, h.client.skin().px.sidebar_w + 20, y);
          break;
        }
        case 1:  // starts a message of their own
          draft_times_.push_back(h.desktop.clock.now());
          h.desktop.owner_clicks(h.hwnd, box.left + 4, box.top + 4);
          h.desktop.owner_types(kOwnerDraft);
          break;
        case 2:  // answers the open conversation by hand
          h.desktop.owner_clicks(h.hwnd, box.left + 4, box.top + 4);
          h.desktop.owner_types(kOwnerAnswer + std::to_string(n));
          ++desk.owner_enters;
          h.desktop.key_event(13, false);
          h.desktop.key_event(13, true);
          break;
        case 3:  // answers a conversation from the phone: its bubble shows on the PC too
          h.client.add_sent(name, kPhoneAnswer + std::to_string(n));
          break;
        case 4:  // types in another window: clicked first, or the one they believe they are in
          if (clicks_first) {
            h.desktop.set_foreground(owner_window);
            owner_foreground_ = owner_window;
            choice_in_held_client_ = false;
          }
          if (h.desktop.foreground_window() == h.hwnd && owner_foreground_ != h.hwnd) ++tally_.typed_into_held_client;
          elsewhere_times_.push_back(h.desktop.clock.now());
          h.desktop.owner_types(kElsewhere);
          break;
        default:  // copies something in another program
          owner_clipboard_ = kOwnerCopy + std::to_string(n);
          h.desktop.clipboard.put(owner_clipboard_);
          break;
      }
    });
  }

  void judge(CycleHarness& h, const DeskClient& desk, const std::vector<double>& switches) {
    ++tally_.sessions;
    const std::vector<double>& paints = h.desktop.paint_times();
    std::set<std::string> answered_texts;
    std::map<std::string, int> delivered_to;  // contact -> delivered sends answering it there
    const std::vector<SimSend>& sends = h.client.sends();
    for (std::size_t i = 0; i < sends.size(); ++i) {
      const SimSend& send = sends[i];
      if (!send.delivered) continue;
      if (send.text.find(kOwnerAnswer) != std::string::npos) {
        // The owner's own Enter: it may carry a reply of ours that was pasted and waiting
        // for our Enter when the owner typed into the box; that is theirs to send.
        if (send.text.find("回复给:") != std::string::npos) {
          ++tally_.owner_enter_took_paste;
          ++delivered_to[signed_contact(send.text)];
        }
        continue;
      }
      if (send.text.find(kOwnerDraft) != std::string::npos) {
        if (within_a_tick_of_our_paste(h, draft_times_)) {
          // The system's last-input time cannot tell input in the tick of our own key from it.
          ++tally_.drafts_in_our_tick;
          ++delivered_to[signed_contact(send.text)];
          continue;
        }
        owner_violation("the owner's draft was sent: " + send.text);
      }
      if (send.text.find(kElsewhere) != std::string::npos) {
        if (within_a_tick_of_our_paste(h, elsewhere_times_)) {
          ++tally_.elsewhere_in_our_tick;
          ++delivered_to[signed_contact(send.text)];
          continue;
        }
        owner_violation("keys typed elsewhere were sent: " + send.text);
      }
      if (signed_contact(send.text).empty()) continue;
      ++tally_.sends;
      // The remaining window: the start of the last capture before Enter, to Enter.
      const double enter = desk.enter_times.at(i);
      const auto last_paint = std::upper_bound(paints.begin(), paints.end(), enter);
      const double window_start = last_paint == paints.begin() ? enter : *std::prev(last_paint);
      if (signed_contact(send.text) == send.conversation) {
        const Answer answer = answered_after_owner(h.client.history(send.conversation), send.text, window_start, enter);
        if (answer == Answer::before_window) owner_violation("a reply after the owner answered: " + send.text);
        if (answer == Answer::inside_window) ++tally_.answers_in_window;
      }
      if (send.text.find(kOwnerSecret) != std::string::npos || send.text.find(kOwnerCopy) != std::string::npos) {
        violation("the owner's clipboard was sent");
      }
      const std::string contact = signed_contact(send.text);
      const std::string answered = signed_text(send.text);
      if (!answered_texts.insert(answered).second) violation("the same reply twice: " + answered);
      tally_.longest_window = std::max(tally_.longest_window, enter - window_start);
      tally_.window_sum += enter - window_start;
      if (answers_conversation(answered, h.client.history(send.conversation))) {
        ++delivered_to[contact];
        continue;
      }
      const bool switched_inside = std::any_of(switches.begin(), switches.end(),
                                               [&](double s) { return window_start <= s && s <= enter; });
      if (switched_inside) {
        ++tally_.in_window;
      } else {
        violation("a reply to " + contact + " (\"" + answered + "\") landed in " + send.conversation);
      }
    }
    for (const auto& key : h.desktop.key_events()) {
      if (!key.key_up && key.foreground != h.hwnd) violation("a key went to another window");
    }
    const std::vector<std::string> lines = h.log_messages();
    const auto logged = [&lines](const char* text) {
      return std::any_of(lines.begin(), lines.end(), [text](const auto& m) { return m.find(text) != std::string::npos; });
    };
    const bool restore_refused = logged("主人的剪贴板内容未能恢复");
    if (h.desktop.clipboard.contents() != owner_clipboard_ && !restore_refused) {
      owner_violation("the clipboard ends as \"" + h.desktop.clipboard.contents().value_or("") + "\", not \"" +
                      owner_clipboard_ + "\"");
    }
    follow_hand_back(h);
    if (h.desktop.foreground_window() != owner_foreground_ && !logged("[前台归还被拒]")) {
      owner_violation("the foreground ends away from the owner's window");
    }
    count_actions_at_our_keys(h);
    std::map<std::string, int> confirmed;
    for (const std::string& message : h.log_messages()) {
      const std::string done = "✅ [后台静默秒回成功] 已回复【";
      if (message.starts_with(done)) ++confirmed[message.substr(done.size(), message.find("】") - done.size())];
      for (const char* refusal : {"🚫", "[输入框非空", "[前台切换被拒", "[等待期间会话已切换", "[剪贴板写入受阻"}) {
        if (message.find(refusal) != std::string::npos) ++tally_.refusals;
      }
    }
    for (const auto& [contact, count] : confirmed) {
      if (count > delivered_to[contact]) violation("✅ without a new bubble for " + contact);
    }
  }

  // Which of the owner's actions came while our keys were under way (from a Ctrl key-down
  // into the client to the Enter or the next 0.3 s), and which during a settle wait or a
  // model call.
  void count_actions_at_our_keys(const CycleHarness& h) {
    std::vector<std::pair<double, double>> keys;
    const auto& events = h.desktop.key_events();
    for (std::size_t i = 0; i < events.size(); ++i) {
      if (events[i].key_up || events[i].virtual_key != 17 || events[i].foreground != h.hwnd) continue;
      double end = events[i].at + 0.3;
      for (std::size_t j = i + 1; j < events.size(); ++j) {
        if (events[j].virtual_key == 13 && !events[j].key_up) {
          end = std::min(end, events[j].at);
          break;
        }
      }
      keys.push_back({events[i].at, end});
    }
    // The settle waits, and the model calls that end them (the model answers at once here).
    std::vector<std::pair<double, double>> settles;
    const platform::sim::SimClock& clock = h.desktop.clock;
    for (std::size_t i = 0; i < clock.sleeps().size(); ++i) {
      if (clock.sleeps()[i] == kSettleSeconds) {
        settles.push_back({clock.sleep_starts()[i], clock.sleep_starts()[i] + kSettleSeconds});
      }
    }
    for (const auto& [kind, at] : action_times_) {
      const auto inside = [at = at](const std::pair<double, double>& span) {
        return span.first <= at && at <= span.second;
      };
      if (std::any_of(keys.begin(), keys.end(), inside)) ++tally_.at_keys[kind];
      if (std::any_of(settles.begin(), settles.end(), inside)) ++tally_.at_settle[kind];
    }
  }

  // Whether the owner began typing at one of `times` within one system tick (16 ms) of our
  // Ctrl or V: the system's last-input time cannot tell such input from ours.
  bool within_a_tick_of_our_paste(const CycleHarness& h, const std::vector<double>& times) const {
    return std::any_of(times.begin(), times.end(), [&](double t) {
      return std::any_of(h.desktop.key_events().begin(), h.desktop.key_events().end(), [&](const auto& key) {
        return (key.virtual_key == 17 || key.virtual_key == 86) && std::abs(key.at - t) <= 0.016;
      });
    });
  }

  enum class Answer { none, inside_window, before_window };

  // Whether the owner's own answer, drawn as such, stands between the texts the reply
  // answers and the reply's bubble, and whether it came before the remaining window (when
  // the daemon could have seen it) or inside it.
  Answer answered_after_owner(const std::vector<SimMessage>& history, const std::string& sent, double window_start,
                              double enter) const {
    const auto reply = std::find_if(history.begin(), history.end(), [&](const SimMessage& m) {
      return m.kind == SimMessage::Kind::outgoing && m.text == sent;
    });
    auto answered = history.begin();
    for (const std::string& piece : split_joined(signed_text(sent))) {
      const auto at = std::find_if(history.begin(), reply, [&](const SimMessage& m) {
        return m.kind == SimMessage::Kind::incoming && m.text == piece;
      });
      if (at != reply) answered = std::max(answered, at);
    }
    Answer found = Answer::none;
    for (auto m = answered; m != reply; ++m) {
      for (const std::string& prefix : {kOwnerAnswer, kPhoneAnswer}) {
        if (m->kind != SimMessage::Kind::outgoing || !m->text.starts_with(prefix)) continue;
        const std::string n = m->text.substr(prefix.size());
        if (unseen_answers_.contains(n)) continue;
        const double at = answer_times_.at(n);
        if (at < window_start || at > enter) return Answer::before_window;
        found = Answer::inside_window;
      }
    }
    return found;
  }

  std::mt19937 rng_;
  unsigned seed_;
  Tally& tally_;
  int messages_ = 0;
  int owner_texts_ = 0;
  std::set<std::string> unseen_answers_;  // numbers of the owner's answers drawn without green
  std::map<std::string, double> answer_times_;  // when each numbered action of the owner's came
  std::vector<double> draft_times_;             // when the owner began each draft
  std::vector<double> elsewhere_times_;         // when the owner typed for another window
  std::vector<std::pair<int, double>> action_times_;  // each owner action's kind and moment
  bool choice_in_held_client_ = false;  // the owner's last choice of window: a click into the client we held
  std::string owner_clipboard_;                       // the owner's latest copy
  platform::WindowHandle owner_foreground_ = 0;       // the window the owner last chose
};

int session_count() {
  const char* wanted = std::getenv("QUELORA_SEND_SAFETY_SESSIONS");
  return wanted != nullptr ? std::max(1, std::atoi(wanted)) : 2000;
}

TEST(CycleSafetyProperty, NoWrongDoubleUnseenOrForeignSendInRandomisedSessions) {
  const int sessions = std::getenv("QUELORA_SEND_SAFETY_SEED") != nullptr ? 1 : session_count();
  Tally tally;
  // QUELORA_SEND_SAFETY_SEED replays one session, with its run log, to look into a violation.
  const char* seed = std::getenv("QUELORA_SEND_SAFETY_SEED");
  const unsigned first = seed != nullptr ? static_cast<unsigned>(std::atoi(seed)) : 1000u;
  for (int session = 0; session < sessions; ++session) Session(first + session, tally).run();

  std::printf("send safety: %d sessions, %d sends, %d refusals, %d violations\n", tally.sessions, tally.sends,
              tally.refusals, tally.violations);
  std::printf("remaining window (last proof capture to Enter): longest %.3f s, mean %.3f s; "
              "%d wrong sends after a switch inside it\n",
              tally.longest_window, tally.sends > 0 ? tally.window_sum / tally.sends : 0.0, tally.in_window);
  std::printf("owner safety: %d sessions, %d owner actions, %d violations\n", tally.sessions, tally.owner_actions,
              tally.owner_violations);
  std::printf("owner's own Enter sent a pasted reply with the owner's text: %d; replies after an owner's answer "
              "that came inside the remaining window: %d\n",
              tally.owner_enter_took_paste, tally.answers_in_window);
  std::printf("owner's drafts begun within one tick of our paste keys and sent with a reply: %d\n",
              tally.drafts_in_our_tick);
  std::printf("owner's keys typed for another window that reached the client while we held it: %d (sent, typed "
              "within one tick of our paste keys: %d)\n",
              tally.typed_into_held_client, tally.elsewhere_in_our_tick);
  std::printf("owner's clicks into the client while we held it: %d (the foreground then went back to the window "
              "they had before: %d)\n",
              tally.clicks_into_held_client, tally.handed_back_after_click_in_held_client);
  for (int kind = 0; kind < kOwnerActionKinds; ++kind) {
    std::printf("owner action %-22s between our Ctrl+V and Enter: %4d; during a settle or model call: %4d\n",
                kOwnerActionNames[kind], tally.at_keys[kind], tally.at_settle[kind]);
  }
  EXPECT_EQ(tally.violations, 0);
  // Drafts and the owner's own answers hold many replies back; the rest must still go out.
  EXPECT_GT(tally.sends, sessions / 2) << "the sessions must actually send";
  EXPECT_GT(tally.refusals, 0) << "the owner's actions must actually meet the sends";
}

}  // namespace
}  // namespace quelora::cycle_testing
