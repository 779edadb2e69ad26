#include "daemon/reading/session_survey.h"

#include <gtest/gtest.h>

#include "tests/unit/reading_fixtures.h"

namespace quelora {
namespace {

using namespace quelora::testing;

// A session-list name 100 px wide starting at x = 100 (right of the avatar), centred on cy.
OcrLine row(double cy, std::string text) { return line_box(100, cy - 8, 200, cy + 8, std::move(text)); }

// The strip the highlight test counts for a row centred on a whole cy: the list's width right of
// the avatar's 64 columns, 36 rows.
Rect highlight_strip(int cy) { return {124, cy - 18, 320, cy + 18}; }

// Where a badge's centre is looked for beside row(cy): 33 columns left of the name, 40 rows
// around its top.
Rect badge_region(int cy) { return {64, cy - 28, 97, cy + 12}; }

// A numbered badge as the client draws it, on the avatar's top-right corner beside row(cy).
void paint_badge(Image& frame, int cy, Rgb colour = kBadgeRed) { paint_disc(frame, 86, cy - 10, 9, colour); }

SessionSurvey survey(const Image& frame, const std::vector<OcrLine>& lines, bool whitelist_mode = false,
                     const std::vector<std::string>& whitelist = {}, const std::vector<std::string>& blacklist = {}) {
  return survey_session_list(frame, lines, usual_layout(), whitelist_mode, whitelist, blacklist);
}

std::vector<std::string> candidate_names(const SessionSurvey& s) {
  std::vector<std::string> names;
  for (const RedBadgeCandidate& c : s.red_badge_candidates) names.push_back(c.name);
  return names;
}

TEST(SessionSurveyBand, BoundsAreInclusive) {
  struct Case {
    double cx, cy;
    bool inside;
  };
  // sidebar_w 60, chat_start_x 320, list top 65 (under the search box, at 37-56), total_h_px - 20 = 730.
  // The first row's name (centre 82 in 3.9 at 100 %) lies above header_h, so the band starts higher.
  const Case cases[] = {{60, 200, true},  {59.5, 200, false}, {320, 200, true},  {320.5, 200, false}, {150, 65, true},
                        {150, 82, true},  {150, 64.5, false}, {150, 730, true}, {150, 730.5, false}};
  const Image frame = filled_frame(kWhite);
  for (const Case& c : cases) {
    const SessionSurvey s = survey(frame, {line_at(c.cx, c.cy, "张三")});
    EXPECT_EQ(s.items.size(), c.inside ? 1u : 0u) << c.cx << "," << c.cy;
  }
}

TEST(SessionSurveyBand, ItemsSortedByCentreYKeepingEngineOrderOnTies) {
  const Image frame = filled_frame(kWhite);
  const SessionSurvey s = survey(frame, {row(300, "b"), row(200, "\u3000a "), row(300, "c"), row(50, "header")});
  ASSERT_EQ(s.items.size(), 3u);
  EXPECT_EQ(s.items[0].text, "a");
  EXPECT_EQ(s.items[1].text, "b");
  EXPECT_EQ(s.items[2].text, "c");
  EXPECT_DOUBLE_EQ(s.items[0].cy, 200);
  EXPECT_DOUBLE_EQ(s.items[0].cx, 150);
  EXPECT_EQ(s.items[0].box[0], (PointF{100, 192}));
}

TEST(SessionSurveyBand, NoLinesGiveNothing) {
  const SessionSurvey s = survey(filled_frame(kWhite), {});
  EXPECT_TRUE(s.items.empty());
  EXPECT_FALSE(s.active_green_text.has_value());
  EXPECT_TRUE(s.red_badge_candidates.empty());
}

TEST(SessionSurveyHighlight, NeedsMoreThan1200GreenPixels) {
  for (int count : {1200, 1201}) {
    Image frame = filled_frame(kWhite);
    paint_pixels(frame, highlight_strip(200), count, kBubbleGreen);
    const SessionSurvey s = survey(frame, {row(200, "张三")});
    EXPECT_EQ(s.active_green_text.has_value(), count == 1201) << count;
  }
}

TEST(SessionSurveyHighlight, StripCoversTheRowRightOfTheAvatarAnd36Rows) {
  // Green just outside the strip (row cy+18, the icon bar, a green avatar, the chat pane) does
  // not count.
  Image frame = filled_frame(kWhite);
  paint_area(frame, {60, 218, 320, 240}, kBubbleGreen);
  paint_area(frame, {0, 182, 60, 218}, kBubbleGreen);
  paint_area(frame, {72, 176, 124, 228}, kBubbleGreen);
  paint_area(frame, {320, 182, 1100, 218}, kBubbleGreen);
  EXPECT_FALSE(survey(frame, {row(200, "张三")}).active_green_text.has_value());
}

TEST(SessionSurveyHighlight, ARowsTimeIsNeverTheActiveText) {
  Image frame = filled_frame(kWhite);
  paint_area(frame, {60, 170, 320, 250}, kBubbleGreen);
  const OcrLine time = row(200, "10:42");
  EXPECT_EQ(survey(frame, {time, row(201, "张三")}).active_green_text, std::optional<std::string>("张三"));
}

TEST(SessionSurveyHighlight, GreenestRowWinsAndUpperRowWinsTies) {
  struct Case {
    int upper_count, lower_count;
    const char* active;
  };
  const Case cases[] = {{1500, 1500, "上"}, {1500, 1501, "下"}, {1501, 1500, "上"}, {1000, 1300, "下"}};
  for (const Case& c : cases) {
    Image frame = filled_frame(kWhite);
    paint_pixels(frame, highlight_strip(200), c.upper_count, kBubbleGreen);
    paint_pixels(frame, highlight_strip(300), c.lower_count, kBubbleGreen);
    const SessionSurvey s = survey(frame, {row(200, "上"), row(300, "下")});
    EXPECT_EQ(s.active_green_text, std::optional<std::string>(c.active)) << c.upper_count << " " << c.lower_count;
  }
}

TEST(SessionSurveyHighlight, BlacklistedRowIsNeverActive) {
  Image frame = filled_frame(kWhite);
  paint_area(frame, highlight_strip(200), kBubbleGreen);
  paint_pixels(frame, highlight_strip(300), 1300, kBubbleGreen);
  const SessionSurvey s = survey(frame, {row(200, "微信团队"), row(300, "张三")}, false, {}, {"微信团队"});
  EXPECT_EQ(s.active_green_text, std::optional<std::string>("张三"));
}

TEST(SessionSurveyHighlight, GreenPixelTest) {
  struct Case {
    Rgb colour;
    bool green;
  };
  const Case cases[] = {
      {kBubbleGreen, true},    {kWhite, false},          {kLightGrey, false},      {{0, 194, 100}, true},
      {{100, 126, 100}, true}, {{100, 125, 100}, false}, {{100, 126, 101}, false}, {{40, 81, 40}, true},
      {{40, 80, 40}, false},   {{229, 255, 229}, true},  {{231, 255, 100}, false},  // R + 25 is 256: compared in full,
                                                                                    // not wrapped to 0
  };
  for (const Case& c : cases) {
    Image frame = filled_frame(kWhite);
    paint_area(frame, highlight_strip(200), c.colour);
    EXPECT_EQ(survey(frame, {row(200, "张三")}).active_green_text.has_value(), c.green)
        << int{c.colour.r} << "," << int{c.colour.g} << "," << int{c.colour.b};
  }
}

TEST(RedBadge, RedPixelTest) {
  struct Case {
    Rgb colour;
    bool red;
  };
  const Case cases[] = {{kBadgeRed, true},     {{199, 60, 60}, false},  {{230, 166, 60}, false},
                        {{250, 81, 81}, true}, {{250, 111, 60}, false}, {{250, 60, 111}, false},
                        {{255, 110, 0}, true}};
  for (const Case& c : cases) {
    Image frame = filled_frame(kWhite);
    paint_badge(frame, 200, c.colour);
    EXPECT_EQ(has_red_badge_by_text_anchor(frame, row(200, "张三").box, usual_layout()), c.red)
        << int{c.colour.r} << "," << int{c.colour.g} << "," << int{c.colour.b};
  }
}

// A badge is a flat, compact disc; red in an avatar's photo, an annotation's stroke or a badge
// too small to be one is none.
TEST(RedBadge, OnlyAFlatCompactDiscIsABadge) {
  const auto photo = [](Image& frame) {
    // Red shades that change every pixel, as in a picture.
    paint_disc(frame, 86, 190, 9, kBadgeRed);
    for (int y = 181; y <= 199; ++y)
      for (int x = 77; x <= 95; ++x) {
        std::uint8_t* p = frame.pixel(x, y);
        if (p[0] == kBadgeRed.r && p[1] == kBadgeRed.g) p[1] = static_cast<std::uint8_t>(20 + (x * 7 + y * 13) % 80);
      }
  };
  const struct {
    const char* what;
    void (*paint)(Image&);
    bool badge;
  } cases[] = {
      {"numbered disc", [](Image& f) { paint_disc(f, 86, 190, 9, kBadgeRed); }, true},
      {"dot without a number", [](Image& f) { paint_disc(f, 90, 186, 5, kBadgeRed); }, true},
      {"disc with a white number", [](Image& f) {
         paint_disc(f, 86, 190, 9, kBadgeRed);
         paint_area(f, {84, 185, 88, 195}, kWhite);
       }, true},
      {"dot of 7 px", [](Image& f) { paint_disc(f, 90, 186, 3, kBadgeRed); }, false},
      {"a stroke across the region", [](Image& f) { paint_area(f, {64, 188, 97, 191}, kBadgeRed); }, false},
      {"red in a photo", photo, false},
      {"red all around the region", [](Image& f) {
         paint_area(f, {0, 0, kFrameW, kFrameH}, kBadgeRed);
         paint_area(f, badge_region(200), kWhite);
       }, false},
  };
  for (const auto& c : cases) {
    Image frame = filled_frame(kWhite);
    c.paint(frame);
    EXPECT_EQ(has_red_badge_by_text_anchor(frame, row(200, "张三").box, usual_layout()), c.badge) << c.what;
  }
}

TEST(RedBadge, APreviewLineDoesNotClaimItsRowsBadge) {
  Image frame = filled_frame(kWhite);
  paint_badge(frame, 200);
  EXPECT_TRUE(has_red_badge_by_text_anchor(frame, row(200, "羽毛球群").box, usual_layout()));
  EXPECT_FALSE(has_red_badge_by_text_anchor(frame, row(226, "刘洋: 10").box, usual_layout()));
}

TEST(RedBadge, AnchorIsTheBoxesSmallestCorner) {
  // A tilted box: the anchor is the smallest x and y over all four points. The badge's centre
  // lies where only that anchor's region reaches.
  Image frame = filled_frame(kWhite);
  paint_disc(frame, 70, 174, 6, kBadgeRed);
  OcrLine tilted = row(200, "张三");
  tilted.box[3].x = 100;
  tilted.box[0].x = 110;
  tilted.box[1].y = 192;
  tilted.box[0].y = 196;
  EXPECT_TRUE(has_red_badge_by_text_anchor(frame, tilted.box, usual_layout()));
}

TEST(RedBadge, RegionsAreCutByTheFramesEdges) {
  const WindowLayout layout = usual_layout();
  const struct {
    OcrLine name;
    int disc_x, disc_y;
    bool badge;
  } cases[] = {
      {line_box(3.9, 100, 50, 116, "x"), 0, 90, false},  // no column left of the name
      {line_box(20, 100, 70, 116, "x"), 8, 96, true},     // a badge against the frame's left edge
      {line_box(100, 2, 150, 18, "x"), 86, 6, true},      // the first row, under the frame's top
      {line_box(100, 735, 150, 750, "x"), 86, 730, true}, // the last row, at its bottom
      {line_box(100, 790, 150, 800, "x"), 86, 745, false},
  };
  for (const auto& c : cases) {
    Image frame = filled_frame(kWhite);
    paint_disc(frame, c.disc_x, c.disc_y, 9, kBadgeRed);
    EXPECT_EQ(has_red_badge_by_text_anchor(frame, c.name.box, layout), c.badge) << c.name.box[0].x << "," << c.name.box[0].y;
  }
}

Image frame_with_badges(std::initializer_list<int> row_centres) {
  Image frame = filled_frame(kWhite);
  for (int cy : row_centres) paint_badge(frame, cy);
  return frame;
}

TEST(SessionSurveyCandidates, BlacklistEntriesAreSubstringsAsStored) {
  struct Case {
    std::vector<std::string> blacklist;
    std::vector<std::string> candidates;
  };
  const Case cases[] = {
      {{"微信团队"}, {"张三"}},
      {{" 微信团队 "}, {"微信团队", "微信团队通知", "张三"}},
      {{"  ", "\u3000"}, {"微信团队", "微信团队通知", "张三"}},
      {{"张", "通知"}, {"微信团队"}},
  };
  const Image frame = frame_with_badges({200, 260, 320});
  for (const Case& c : cases) {
    const SessionSurvey s =
        survey(frame, {row(200, "微信团队"), row(260, "微信团队通知"), row(320, "张三")}, false, {}, c.blacklist);
    EXPECT_EQ(candidate_names(s), c.candidates) << c.blacklist.front();
  }
}

TEST(SessionSurveyCandidates, WithoutWhitelistModeAnyRealRowWithABadge) {
  const Image frame = frame_with_badges({200, 260, 320, 380, 440, 500});
  const SessionSurvey s = survey(frame, {row(200, "搜索"), row(260, "搜索一下"), row(320, "张"), row(380, "微信"),
                                         row(440, "朋友圈"), row(500, " 李四 "), row(560, "王五")});
  EXPECT_EQ(candidate_names(s), (std::vector<std::string>{"搜索一下", "李四"}));
  EXPECT_DOUBLE_EQ(s.red_badge_candidates[0].cy, 260);
  EXPECT_DOUBLE_EQ(s.red_badge_candidates[1].cy, 500);
}

TEST(SessionSurveyCandidates, WhitelistModeNamesTheMatchedEntry) {
  const Image frame = frame_with_badges({200, 260, 320});
  const SessionSurvey s = survey(frame, {row(200, "老张三"), row(260, "李四"), row(320, "家人群(5)"), row(380, "王五")},
                                 true, {"张三", "王五", "家人群"});
  ASSERT_EQ(s.red_badge_candidates.size(), 1u);
  EXPECT_EQ(s.red_badge_candidates[0], (RedBadgeCandidate{200, "张三"}));
}

}  // namespace
}  // namespace quelora
