/*
 * Replays the daemon's reading steps on one captured frame and gathers each result into a JSON
 * object. The OCR is not run again: its lines are rebuilt from an earlier report, while the
 * layout, the survey, the bubbles and the input box check also take the frame itself. The steps
 * form a chain, in which the layout feeds all later readings, the survey's green text helps to
 * pick the target, and the pending messages come out of the parsed bubbles.
 */
#include "tools/inspect/reading_report.h"

#include <optional>
#include <string>

#include "daemon/cycle/target_arbitration.h"
#include "daemon/delivery/input_box_check.h"
#include "daemon/ocr/window_layout.h"
#include "daemon/reading/chat_pane.h"
#include "daemon/reading/session_survey.h"
#include "platform/platform.h"

namespace quelora {
namespace {

using nlohmann::ordered_json;

// The report needs no secret, so none is ever unprotected.
class NoSecrets final : public platform::Protect {
 public:
  std::optional<std::string> protect(const std::string&) override { return std::nullopt; }
  std::optional<std::string> unprotect(const std::string&) override { return std::nullopt; }
};

// The explicit ordered_json gives both branches a JSON type, so an absent value becomes null. With
// a bare *text, nullptr would be converted to std::string instead.
ordered_json optional_text(const std::optional<std::string>& text) { return text ? ordered_json(*text) : nullptr; }

ordered_json survey_json(const SessionSurvey& survey) {
  // Starting from array() makes an empty survey print as [] rather than null.
  ordered_json items = ordered_json::array();
  for (const SessionItem& item : survey.items) items.push_back({{"text", item.text}, {"cx", item.cx}, {"cy", item.cy}});
  ordered_json candidates = ordered_json::array();
  for (const RedBadgeCandidate& c : survey.red_badge_candidates) candidates.push_back({{"cy", c.cy}, {"name", c.name}});
  return {{"items", items},
          {"active_green_text", optional_text(survey.active_green_text)},
          {"red_badge_candidates", candidates}};
}

ordered_json bubbles_json(const std::vector<ChatBubble>& bubbles) {
  ordered_json out = ordered_json::array();
  for (const ChatBubble& b : bubbles)
    out.push_back({{"is_incoming", b.is_incoming}, {"first_y", b.first_y}, {"last_y", b.last_y}, {"text", b.text}});
  return out;
}

}  // namespace

Settings inspect_settings(const std::filesystem::path& file) {
  if (file.empty()) return daemon_fallback_settings();
  NoSecrets no_secrets;
  return load_daemon_config(file, no_secrets);
}

// Keeps the order of the input, and an empty array gives an empty vector. A missing key or a box
// with too few points throws.
std::vector<OcrLine> lines_from_json(const ordered_json& lines) {
  std::vector<OcrLine> out;
  for (const ordered_json& line : lines) {
    OcrLine& l = out.emplace_back();
    // Each point is an [x, y] pair: a box starting [[10, 20], [110, 20]] sets l.box[1] to {110,
    // 20}. Points beyond the size of l.box are ignored.
    for (std::size_t i = 0; i < l.box.size(); ++i) l.box[i] = {line.at("box").at(i).at(0), line.at("box").at(i).at(1)};
    l.text = line.at("text");
    l.score = line.at("score");
  }
  return out;
}

ordered_json reading_report(const Image& frame, const ordered_json& ocr_report, const Settings& settings) {
  const WindowLayout layout = measure_wechat_layout(frame);
  const std::vector<OcrLine> lines = lines_from_json(ocr_report.at("frame_lines"));
  // With no chat-history rectangle the cycle reads the bubbles from the full-frame lines.
  const bool no_history_box = chat_crop_box(frame.width, frame.height, layout).empty();
  // "chat_lines" is looked up only when there is a history rectangle, so a report without that key
  // is accepted otherwise.
  const std::vector<OcrLine> history = no_history_box ? lines : lines_from_json(ocr_report.at("chat_lines"));

  // Kept in a variable because the survey and the target arbitration must work from the same list.
  // Without the settings keys, the survey runs in whitelist mode with both lists empty.
  const auto whitelist = settings.value("whitelist", std::vector<std::string>{});
  const SessionSurvey survey = survey_session_list(frame, lines, layout, settings.value("whitelist_mode", true),
                                                   whitelist, settings.value("blacklist", std::vector<std::string>{}));
  // The title is sought in the full-frame lines, even when the bubbles come from the separate
  // history lines.
  const std::string title = extract_active_chat_title(lines, layout);
  const std::vector<ChatBubble> bubbles = parse_chat_bubbles_chromatic(history, frame, layout);
  const PendingMessages pending = extract_pending_incoming_messages(bubbles);
  // ordered_json keeps the keys in the order written here, which keeps reports easy to compare.
  return {{"survey", survey_json(survey)},
          {"active_right_title", title},
          {"current_active_target", optional_text(arbitrate_target(title, survey.active_green_text, whitelist))},
          {"chat_bubbles", bubbles_json(bubbles)},
          {"pending_bubbles", bubbles_json(pending.bubbles)},
          {"pending_text", pending.text},
          // A box that reads as holding text makes the daemon refuse to paste (a draft).
          {"input_box_holds_text", input_box_has_text(frame, layout)}};
}

}  // namespace quelora
