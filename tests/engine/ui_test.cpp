// The UI plugin in a headless app: redraw decisions, computed values, scroll clamping,
// pointer interaction and keyboard input from synthetic events.
#include <gtest/gtest.h>

#include <SDL2/SDL_image.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>

#include "../../engine/ui/src/ui_state.hpp"
#include "ui_test_support.hpp"

namespace orvix::engine::ui {
namespace {

using testing::sized;
using testing::UiApp;

// Each claim is read from counters that grow for the life of the app, so a test compares them
// before and after a frame. Pixels read as red, green, blue, alpha from the top byte down:
// 0xff0000ff is opaque red.
TEST(UiPass, DrawsOnlyAfterChangesAndRemovesDespawnedNodes) {
  UiApp ui;
  Entity box = ui.spawn(Entity::null(), sized(10, 10, 50, 50), BackgroundColor{Color::rgb(1, 0, 0)});
  ui.app.update();
  EXPECT_EQ(ui.stats().redraws, 1u);
  EXPECT_EQ(ui.pixel(30, 30), 0xff0000ffu);
  // Three idle frames leave the count at 1, so a frame by itself is no reason to draw.
  for (int i = 0; i < 3; ++i) ui.app.update();
  EXPECT_EQ(ui.stats().redraws, 1u) << "nothing changed: nothing drawn";

  // Each change lays the tree out again; it is drawn when it changed a pixel or the window asked.
  struct Step {
    const char* what;
    std::function<void()> change;
    bool draws;
  };
  // Shared by two of the steps: the spawn step fills it and the despawn step destroys what it
  // holds. It must outlive the lambdas, which capture by reference, and the table must keep that
  // order.
  Entity other;
  const Step steps[] = {
      {"component changed", [&] { ui.world().get_mut<BackgroundColor>(box)->color = Color::rgb(0, 0, 1); },
       true},
      {"component added", [&] { ui.world().insert(box, BorderColor{Color::white()}); }, true},
      {"component removed", [&] { ui.world().remove<BorderColor>(box); }, true},
      {"entity spawned", [&] { other = ui.world().spawn(); }, false},
      {"entity despawned", [&] { ui.world().despawn(other); }, false},
      {"window asked",
       [&] {
         SDL_Event e{};
         e.type = SDL_WINDOWEVENT;
         e.window.event = SDL_WINDOWEVENT_RESTORED;
         ui.backend->push_event(e);
       },
       true},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    // Taken anew for each step, because the steps build on one another in the same app and the
    // totals carry over.
    const auto before = ui.stats().redraws;
    const auto layouts = ui.stats().layouts;
    step.change();
    ui.app.update();
    EXPECT_EQ(ui.stats().redraws, before + (step.draws ? 1 : 0));
    // An entity without a node has nothing to show, yet its coming and going still costs a layout.
    // Checking that tells "looked and found no changed pixel" from "did not look at all".
    if (!step.draws) {
      EXPECT_EQ(ui.stats().layouts, layouts + 1);
    }
    // A second frame with no further change must not draw again: a change is used up by the frame
    // that handled it.
    ui.app.update();
    EXPECT_EQ(ui.stats().redraws, before + (step.draws ? 1 : 0));
  }
  // The first step's blue is still there after the later ones, so drawing again for the other
  // reasons kept the box as it was.
  EXPECT_EQ(ui.pixel(30, 30), 0x0000ffffu);
  ui.world().despawn(box);
  ui.app.update();
  // With the box gone the pixel is opaque black, the colour where no node draws.
  EXPECT_EQ(ui.pixel(30, 30), 0x000000ffu) << "a despawned node disappears";
}

// The same exposure is tried on both kinds of output. One that keeps its pixels needs no drawing
// (+0), one that loses them needs one (+1), and both must end up showing the red box.
TEST(UiPass, AnExposedWindowIsRedrawnOnlyWhereTheOutputLostItsPixels) {
  for (bool kept : {true, false}) {
    SCOPED_TRACE(kept);
    UiApp ui;
    ui.backend->set_keeps_output(kept);
    ui.spawn(Entity::null(), sized(10, 10, 50, 50), BackgroundColor{Color::rgb(1, 0, 0)});
    ui.app.update();
    // Read after the first frame, so the drawing that first shows the box is not counted against
    // the exposure.
    const auto drawn = ui.stats().redraws;
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_EXPOSED;
    ui.backend->push_event(e);
    ui.app.update();
    EXPECT_EQ(ui.stats().redraws, drawn + (kept ? 0 : 1));
    EXPECT_EQ(ui.pixel(30, 30), 0xff0000ffu);
  }
}

/// Work of the frame on the virtual clock, in the update stage, while `slow` is set.
struct SlowUpdate {
  // The clock the app itself reads, as returned by use_virtual_clock(). Advancing any other clock
  // would leave the frame looking quick.
  std::shared_ptr<VirtualClock> clock;
  bool slow = false;
  // Nine milliseconds count as more than half a frame in these tests. The test of whole and
  // partial drawings passes six instead, which is past a third but short of half.
  Nanos work = std::chrono::milliseconds(9);
};

// Nothing sleeps here: the clock jumps, so the frame looks slow while the test runs fast and gives
// the same result on any machine. The SlowUpdate resource must be inserted before the first frame
// that runs this system.
void do_slow_update(SystemContext& ctx) {
  const auto& update = ctx.world.resource_ref<SlowUpdate>();
  if (update.slow) update.clock->advance(update.work);
}

/// A clock that moves by `step` each time it is read.
class TickingClock final : public Clock {
 public:
  // Adds first and returns the sum, so a read already includes its own cost. With a step of
  // 2'000'000 three reads from zero give 2, 4 and 6 ms. Code that looks at the clock more often
  // therefore runs out of time sooner, which the tests' numbers depend on.
  Nanos now() const override { return Nanos(now_ += step.load()); }
  // In nanoseconds. Zero makes time stand still, so a test can set up its first frame at no cost
  // and raise the step afterwards.
  std::atomic<std::int64_t> step{0};

 private:
  // Mutable because now() is const yet moves the time; atomic so that reads from several threads
  // each add their own step.
  mutable std::atomic<std::int64_t> now_{0};
};

// The wait is traced frame by frame: one drawing at once, three frames put off, a fourth that must
// draw, then a lost window that overrides the wait, and last a fresh wait cut short by a quick
// frame.
TEST(UiPass, AFrameThatSpentHalfItsTimeBeforeDrawingLeavesTheDrawingToTheNextAtMostThreeInARow) {
  for (bool kept : {true, false}) {
    SCOPED_TRACE(kept);
    UiApp ui;
    ui.backend->set_keeps_output(kept);
    // Slow from the first frame on, to show that a frame with no earlier picture to leave on
    // screen is drawn even when time is short.
    ui.app.insert_resource(SlowUpdate{ui.app.use_virtual_clock(), true});
    ui.app.add_systems(stage::Update, ORVIX_SYSTEM(do_slow_update));
    Entity box = ui.spawn(Entity::null(), sized(10, 10, 50, 50), BackgroundColor{Color::rgb(1, 0, 0)});
    ui.app.update();
    EXPECT_EQ(ui.stats().redraws, 1u) << "the first frame has nothing to show yet: drawn at once";

    ui.world().get_mut<BackgroundColor>(box)->color = Color::rgb(0, 0, 1);
    // One change, three slow frames: each adds one to deferred_draws and leaves redraws at 1, so
    // the window still shows red.
    for (int i = 0; i < 3; ++i) ui.app.update();
    EXPECT_EQ(ui.stats().redraws, 1u);
    EXPECT_EQ(ui.stats().deferred_draws, 3u);
    EXPECT_EQ(ui.pixel(30, 30), 0xff0000ffu) << "the last frame stays";
    ui.app.update();
    EXPECT_EQ(ui.stats().redraws, 2u) << "never four frames in a row";
    EXPECT_EQ(ui.pixel(30, 30), 0x0000ffffu);

    // The green would be put off like the blue before it, were it not for the window event pushed
    // below.
    ui.world().get_mut<BackgroundColor>(box)->color = Color::rgb(0, 1, 0);
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_RESTORED;
    ui.backend->push_event(e);
    ui.app.update();
    EXPECT_EQ(ui.stats().redraws, 3u) << "a window that lost its pixels is drawn at once";

    // Had the count of waiting frames not gone back to zero with the last drawing, this change
    // might be drawn now. It waits instead, as the fourth deferred frame.
    ui.world().get_mut<BackgroundColor>(box)->color = Color::rgb(1, 0, 1);
    ui.app.update();
    EXPECT_EQ(ui.stats().redraws, 3u) << "a drawing counts the frames it waits afresh";
    // Magenta has not been shown when white replaces it. The quick frame draws once for both, so
    // redraws goes from 3 to 4 and deferred_draws stays at 3 + 1.
    ui.world().resource_ref<SlowUpdate>().slow = false;
    ui.world().get_mut<BackgroundColor>(box)->color = Color::rgb(1, 1, 1);
    ui.app.update();
    EXPECT_EQ(ui.stats().redraws, 4u) << "a quick frame draws";
    EXPECT_EQ(ui.stats().deferred_draws, 4u);
  }
}

// Layout and drawing are counted apart: each step below must cost a layout but no drawing and no
// present.
TEST(UiPass, APassThatChangesNoPixelDrawsAndPresentsNothing) {
  for (bool kept : {true, false}) {
    SCOPED_TRACE(kept);
    UiApp ui;
    ui.backend->set_keeps_output(kept);
    Entity box = ui.spawn(Entity::null(), sized(10, 10, 50, 50), BackgroundColor{Color::rgb(1, 0, 0)});
    // It has a place in the layout but no colour, so moving it cannot alter a pixel.
    Entity bare = ui.spawn(Entity::null(), sized(100, 10, 50, 50));
    ui.app.update();
    // Looks the canvas up on each call and returns the count as it stands then, so it can be
    // compared across frames.
    const auto presents = [&] { return ui.world().resource<platform::Canvas>()->presents; };
    struct Step {
      const char* what;
      std::function<void()> change;
    };
    // The steps add up in one app. After them the bare node spans x 120 to 170 and is clickable,
    // and a transparent node covers the window; the hover check further down relies on both.
    // Writing a colour with its own value still counts as a change, because access through get_mut
    // is enough to cause a layout.
    const Step steps[] = {
        {"a colour written with its own value",
         [&] { ui.world().get_mut<BackgroundColor>(box)->color = Color::rgb(1, 0, 0); }},
        {"a node that draws nothing moved",
         [&] { ui.world().get_mut<Node>(bare)->inset.left = Val::px(120); }},
        {"a node made clickable", [&] { ui.world().insert(bare, Interaction{}); }},
        {"a transparent node added",
         [&] { ui.spawn(Entity::null(), sized(0, 0, 320, 200), BackgroundColor{Color::rgba(1, 1, 1, 0)}); }},
        {"a node added outside the window",
         [&] { ui.spawn(Entity::null(), sized(400, 300, 10, 10), BackgroundColor{Color::white()}); }},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      const auto layouts = ui.stats().layouts;
      const auto redraws = ui.stats().redraws;
      const auto presented = presents();
      step.change();
      ui.app.update();
      // The layout proves that the change was noticed; without this line the two checks below
      // would also pass if the step had been missed.
      EXPECT_EQ(ui.stats().layouts, layouts + 1);
      EXPECT_EQ(ui.stats().redraws, redraws);
      EXPECT_EQ(presents(), presented);
    }
    EXPECT_EQ(ui.pixel(30, 30), 0xff0000ffu);
    // The point lies in the bare node as moved. The transparent node above it does not block, so
    // the hover gets through, and it does so although no drawing followed the layouts.
    ui.motion(130, 30);
    ui.app.update();
    EXPECT_EQ(ui.world().get<Interaction>(bare)->state, Interaction::Hovered)
        << "a layout that changed no pixel is what the window shows";
    // The counterpart: a colour that does differ must give exactly one present, so the zeros above
    // do not come from a counter that stands still.
    ui.world().get_mut<BackgroundColor>(box)->color = Color::rgb(0, 0, 1);
    const auto presented = presents();
    ui.app.update();
    EXPECT_EQ(presents(), presented + 1);
    EXPECT_EQ(ui.pixel(30, 30), 0x0000ffffu);

    // A benchmark's full pass still lays out and draws the whole window.
    const auto redraws = ui.stats().redraws;
    // A full pass must raise redraws but not this count, which tells a drawing of the whole window
    // from one of a part.
    const auto partial = ui.stats().partial_redraws;
    // Nothing has changed since the last frame, so the drawing that follows comes from this
    // request alone.
    request_full_pass(ui.world());
    ui.app.update();
    EXPECT_EQ(ui.stats().redraws, redraws + 1);
    EXPECT_EQ(ui.stats().partial_redraws, partial);
    // One present for the blue box and one for the full pass, counted from before both.
    EXPECT_EQ(presents(), presented + 2);
  }
}

/// `count` texts reading `text` in the regular face, children of a root styled `parent`.
std::vector<Entity> spawn_texts(UiApp& ui, Node parent, int count, const char* text) {
  // Opened as binary so the font's bytes arrive unaltered. The same font is then shared by all the
  // texts.
  std::ifstream in(testing::font_path(), std::ios::binary);
  auto font = *ui.assets().font_from_bytes({std::istreambuf_iterator<char>(in), {}});
  const Entity root = ui.spawn(Entity::null(), std::move(parent));
  std::vector<Entity> texts;
  for (int i = 0; i < count; ++i) {
    // The empty node sets no size, so the text decides it. Texts are returned in spawn order,
    // which lets callers tell the first from the last; the root is reached through their parent.
    texts.push_back(ui.spawn(root, Node{}, Text::plain(SecretString(text), font, 16, Color::white())));
  }
  return texts;
}

// Two frames are compared. The first gets through four of five texts and keeps them aside without
// laying out; the second does what is left and lays out once.
TEST(UiPass, TextsAFrameOutOfTimeDidNotReachAreShapedInTheNextWhichKeepsThoseShapedAhead) {
  UiApp ui(300, 200);
  auto clock = std::make_shared<TickingClock>();
  // Put in place before the first frame and with a step of zero, so the starting layout has all
  // the time it needs.
  ui.world().resource_mut<ClockSource>()->clock = clock;
  Node column;
  column.flex_direction = FlexDirection::Column;
  // Without this the column would stretch its children to its own width, and comparing their
  // widths would say nothing about their texts.
  column.align_items = AlignItems::Start;
  const std::vector<Entity> texts = spawn_texts(ui, column, 5, "t");
  ui.app.update();
  const auto& state = ui.world().resource_ref<UiState>();
  const auto width = [&](Entity e) { return ui.world().get<ComputedNode>(e)->width; };
  // Writes through get_mut, which marks the text as changed; that mark is what makes the next
  // frame shape it again.
  const auto set_text = [&](Entity e, const char* t) { ui.world().get_mut<Text>(e)->spans[0].text = SecretString(t); };
  // The width of a single "t", the measure for the longer texts below.
  const float narrow = width(texts[0]);
  const auto layouts = ui.stats().layouts;
  const auto shaped = ui.stats().texts_shaped;

  // Every read of the clock now costs two milliseconds: the frame runs out of time before the
  // last text, and the layout waits with it.
  for (Entity e : texts) set_text(e, "a wider text");
  const auto redraws = ui.stats().redraws;
  // Raised only after the starting values are read, so that just the coming frames are short of
  // time.
  clock->step = 2'000'000;
  ui.app.update();
  EXPECT_EQ(ui.stats().redraws, redraws);
  EXPECT_EQ(ui.stats().layouts, layouts);
  EXPECT_EQ(ui.stats().texts_shaped, shaped + 4);
  // The four finished texts wait here for the layout that will use them.
  EXPECT_EQ(state.shaped_ahead.size(), 4u);
  // Though already shaped, the second text keeps its old computed width, because computed values
  // change with the layout and not with the shaping.
  EXPECT_FLOAT_EQ(width(texts[1]), narrow);

  set_text(texts[0], "a far wider text still");  // shaped ahead, then changed: shaped again
  ui.app.update();
  EXPECT_EQ(ui.stats().layouts, layouts + 1);
  // Six is the four of the first frame, the fifth text that was not reached, and the first text
  // again because it changed. The three others are taken as they were kept.
  EXPECT_EQ(ui.stats().texts_shaped, shaped + 6) << "a text shaped ahead and unchanged is not shaped again";
  EXPECT_TRUE(state.shaped_ahead.empty());
  // Twelve characters against one: well over four times as wide, whatever the exact shapes of the
  // letters.
  for (std::size_t i = 1; i < texts.size(); ++i) EXPECT_GT(width(texts[i]), 4 * narrow) << i;
  // The first text now has 22 characters against 12. Had its kept shaping been used, both would be
  // equally wide and the ratio would be 1.
  EXPECT_GT(width(texts[0]), 1.3F * width(texts[1])) << "the last change of a text shaped ahead counts";
}

// Here time is already gone before the UI starts, so no text is shaped at all while the frames
// wait, unlike a frame that runs out part way.
TEST(UiPass, AtMostThreeFramesInARowLeaveTheShapingOfTextsToTheNext) {
  UiApp ui(300, 200);
  // Starts quick so that the first frame shapes and lays out the five texts, then turns slow
  // below.
  ui.app.insert_resource(SlowUpdate{ui.app.use_virtual_clock(), false});
  ui.app.add_systems(stage::Update, ORVIX_SYSTEM(do_slow_update));
  const std::vector<Entity> texts = spawn_texts(ui, Node{}, 5, "t");
  ui.app.update();
  const auto layouts = ui.stats().layouts;
  const auto shaped = ui.stats().texts_shaped;

  ui.world().resource_ref<SlowUpdate>().slow = true;
  for (Entity e : texts) ui.world().get_mut<Text>(e)->spans[0].text = SecretString("changed");
  for (int i = 0; i < 3; ++i) ui.app.update();
  // Three slow frames pass without a single text shaped; the next must do all five and lay out,
  // although it is just as slow.
  EXPECT_EQ(ui.stats().texts_shaped, shaped);
  EXPECT_EQ(ui.stats().layouts, layouts);
  ui.app.update();
  EXPECT_EQ(ui.stats().texts_shaped, shaped + 5) << "the fourth shapes all, whatever the time";
  EXPECT_EQ(ui.stats().layouts, layouts + 1);

  for (Entity e : texts) ui.world().get_mut<Text>(e)->spans[0].text = SecretString("changed again");
  SDL_Event restored{};
  restored.type = SDL_WINDOWEVENT;
  restored.window.event = SDL_WINDOWEVENT_RESTORED;
  // The event overrides the wait that the new texts would otherwise begin: all five are shaped in
  // this one slow frame, making ten in total.
  ui.backend->push_event(restored);
  ui.app.update();
  EXPECT_EQ(ui.stats().texts_shaped, shaped + 10) << "a window that lost its pixels has no last frame to show";
  EXPECT_EQ(ui.stats().layouts, layouts + 2);
}

// Shaping and drawing draw on one allowance of three frames. With three each, a change could take
// six frames to show.
TEST(UiPass, AChangeWaitsAtMostThreeFramesInAllForItsShapingAndItsDrawing) {
  UiApp ui(300, 200);
  ui.app.insert_resource(SlowUpdate{ui.app.use_virtual_clock(), false});
  ui.app.add_systems(stage::Update, ORVIX_SYSTEM(do_slow_update));
  const std::vector<Entity> texts = spawn_texts(ui, Node{}, 5, "t");
  ui.app.update();
  const auto redraws = ui.stats().redraws;

  // Every frame now spends more than half its time before the UI: the shaping waits three
  // frames, and the drawing, which would wait too, may not wait any longer.
  ui.world().resource_ref<SlowUpdate>().slow = true;
  for (Entity e : texts) ui.world().get_mut<Text>(e)->spans[0].text = SecretString("changed");
  for (int i = 0; i < 3; ++i) ui.app.update();
  EXPECT_EQ(ui.stats().redraws, redraws);
  ui.app.update();
  EXPECT_EQ(ui.stats().redraws, redraws + 1) << "the fourth frame shows the change";
  // The waiting was all done by the shaping. When the fourth frame reaches the drawing the
  // allowance is spent, so no frame is counted as a deferred drawing.
  EXPECT_EQ(ui.stats().deferred_draws, 0u);
}

// The box's wait begins three frames before the texts', so on the fourth frame the drawing is due
// while the shaping has only begun to wait.
TEST(UiPass, WhileTheShapingWaitsADrawingThatCanWaitNoLongerDrawsTheLastLayoutAndItsTexts) {
  UiApp ui(300, 200);
  ui.app.insert_resource(SlowUpdate{ui.app.use_virtual_clock(), false});
  ui.app.add_systems(stage::Update, ORVIX_SYSTEM(do_slow_update));
  const std::vector<Entity> texts = spawn_texts(ui, Node{}, 3, "old");
  // Tells the two apart on screen: its colour can be drawn new while the texts stay old.
  Entity box = ui.spawn(Entity::null(), sized(200, 10, 50, 50), BackgroundColor{Color::rgb(1, 0, 0)});
  ui.app.update();
  const auto redraws = ui.stats().redraws;

  ui.world().resource_ref<SlowUpdate>().slow = true;
  ui.world().get_mut<BackgroundColor>(box)->color = Color::rgb(0, 0, 1);
  for (int i = 0; i < 3; ++i) ui.app.update();
  EXPECT_EQ(ui.stats().redraws, redraws);
  // The texts change as the drawing's wait runs out: their shaping waits, the drawing does not,
  // and it draws the texts as they were laid out.
  for (Entity e : texts) ui.world().get_mut<Text>(e)->spans[0].text = SecretString("new and longer");
  ui.app.update();
  // The frame drew even though the texts' new content was not ready; holding the box back for it
  // would break its limit of three frames.
  EXPECT_EQ(ui.stats().redraws, redraws + 1);
  EXPECT_EQ(ui.pixel(220, 30), 0x0000ffffu);
  const auto& state = ui.world().resource_ref<UiState>();
  // The component already says "new and longer", but the layout still holds its own copy of the
  // earlier words, and that is what gets drawn.
  EXPECT_EQ(state.texts.at(texts[0]).layout.lines.at(0).runs.at(0).text.view(), "old");
}

// Both cases run at the same six milliseconds, so it is the size of the drawing and not the time
// spent that decides whether it waits.
TEST(UiPass, AWholeDrawingWaitsOnceAFrameHasSpentAThirdOfItsTimeAPartOfTheWindowDoesNot) {
  for (bool kept : {true, false}) {
    SCOPED_TRACE(kept);
    UiApp ui;
    ui.backend->set_keeps_output(kept);
    ui.app.insert_resource(SlowUpdate{ui.app.use_virtual_clock(), false, std::chrono::milliseconds(6)});
    ui.app.add_systems(stage::Update, ORVIX_SYSTEM(do_slow_update));
    Entity whole = ui.spawn(Entity::null(), sized(0, 0, 320, 200), BackgroundColor{Color::rgb(1, 0, 0)});
    // Spawned after the full-size node and so drawn on top of it; its change touches just 10 by 10
    // pixels.
    Entity part = ui.spawn(Entity::null(), sized(10, 10, 10, 10), BackgroundColor{Color::rgb(0, 1, 0)});
    ui.app.update();
    ui.world().resource_ref<SlowUpdate>().slow = true;

    // A small change in a slow frame is drawn in that frame, with nothing deferred.
    ui.world().get_mut<BackgroundColor>(part)->color = Color::rgb(0, 0, 1);
    ui.app.update();
    EXPECT_EQ(ui.stats().redraws, 2u);
    EXPECT_EQ(ui.stats().deferred_draws, 0u);
    EXPECT_EQ(ui.pixel(15, 15), 0x0000ffffu);

    // Now the changed area is the whole window: three frames wait and the fourth draws.
    ui.world().get_mut<BackgroundColor>(whole)->color = Color::rgb(1, 1, 1);
    for (int i = 0; i < 3; ++i) ui.app.update();
    EXPECT_EQ(ui.stats().redraws, 2u);
    EXPECT_EQ(ui.stats().deferred_draws, 3u);
    ui.app.update();
    EXPECT_EQ(ui.stats().redraws, 3u);
    // Sampled away from the small node, which covers 10 to 20 on both axes and stays blue.
    EXPECT_EQ(ui.pixel(100, 100), 0xffffffffu);
  }
}

// Rasterising is the step after shaping and layout, and it too can stop part way and go on in the
// next frame.
TEST(UiPass, AFrameOutOfTimeWhileRasterisingTextsLeavesTheRestAndTheDrawingToTheNext) {
  UiApp ui(300, 200);
  auto clock = std::make_shared<TickingClock>();
  ui.world().resource_mut<ClockSource>()->clock = clock;
  Node column;
  column.flex_direction = FlexDirection::Column;
  column.width = Val::px(200);
  const std::vector<Entity> texts = spawn_texts(ui, column, 12, "text");
  // The helper returns only the texts, so their column is found through the first one's parent.
  const Entity root = *ui.world().parent(texts.front());
  ui.app.update();
  const auto& state = ui.world().resource_ref<UiState>();
  // Adds up how far the textures of each text have come. Finished texts add one each, so twelve
  // means that all are done.
  auto rasterised = [&] {
    std::size_t n = 0;
    for (Entity e : texts) n += state.texts.at(e).textures.reached();
    return n;
  };
  // The counts below make sense only if the first frame finished every text, so the test stops
  // here otherwise.
  ASSERT_EQ(rasterised(), texts.size());
  const auto redraws = ui.stats().redraws;
  const auto shaped = ui.stats().texts_shaped;

  // The texts are laid out anew at another width, which rasterises them anew; every read of
  // the clock now costs a millisecond, so the frame runs out of time part way through them.
  ui.world().get_mut<Node>(root)->width = Val::px(250);
  clock->step = 1'000'000;
  ui.app.update();
  // The words are the same, so their shaping is used again for the new width; what costs time in
  // this frame is the rasterising.
  EXPECT_EQ(ui.stats().texts_shaped, shaped);
  EXPECT_EQ(ui.stats().redraws, redraws);
  // Strictly between none and all: the frame made progress, then stopped. Exact numbers would tie
  // the test to how often the clock is read.
  EXPECT_GT(rasterised(), 0u);
  EXPECT_LT(rasterised(), texts.size());

  // Time stands still again, so the rest fits in one frame and the drawing follows in it.
  clock->step = 0;
  ui.app.update();
  EXPECT_EQ(ui.stats().redraws, redraws + 1) << "a quick frame rasterises the rest and draws";
  EXPECT_EQ(rasterised(), texts.size());
}

TEST(UiPass, ALargePicturesUploadIsSpreadOverFramesOutOfTimeAndDrawnWholeOnceComplete) {
  UiApp ui(100, 400);
  auto clock = std::make_shared<TickingClock>();
  ui.world().resource_mut<ClockSource>()->clock = clock;
  ui.app.update();
  // 320 rows in ten bands, each band a colour of its own.
  constexpr std::uint32_t k_w = 64;
  constexpr std::uint32_t k_h = 320;
  std::vector<std::uint8_t> rgba(std::size_t{k_w} * k_h * 4);
  for (std::uint32_t y = 0; y < k_h; ++y) {
    for (std::uint32_t x = 0; x < k_w; ++x) {
      // Rows follow one another without padding, four bytes a pixel: the pixel at x 2, y 1 starts
      // at byte (64 + 2) * 4 = 264.
      std::uint8_t* p = &rgba[(std::size_t{y} * k_w + x) * 4];
      // The division drops the remainder before the multiplication, so 32 rows share a value: row
      // 100 is in band 3 and gets 75. The last band reaches 225, which still fits a byte, and blue
      // runs the other way from 255 down to 30.
      p[0] = static_cast<std::uint8_t>(y / 32 * 25);
      p[1] = 200;
      p[2] = static_cast<std::uint8_t>(255 - y / 32 * 25);
      p[3] = 255;
    }
  }
  auto image = *ui.assets().image_from_rgba(k_w, k_h, std::move(rgba));
  const auto redraws = ui.stats().redraws;

  // Every read of the clock now costs three milliseconds: a frame uploads two bands at most.
  clock->step = 3'000'000;
  // Spawned after the clock began to tick, so the upload is short of time from its first frame.
  ui.spawn(Entity::null(), sized(0, 0, k_w, k_h), ImageNode{image});
  for (int i = 0; i < 3; ++i) ui.app.update();
  // Three frames of two bands leave at least four of the ten to do. Nothing is drawn meanwhile, so
  // a half-filled picture does not appear; the fourth frame completes and draws it.
  EXPECT_EQ(ui.stats().redraws, redraws);
  EXPECT_EQ(ui.stats().deferred_draws, 3u);
  ui.app.update();
  EXPECT_EQ(ui.stats().redraws, redraws + 1);
  for (std::uint32_t band = 0; band < 10; ++band) {
    SCOPED_TRACE(band);
    // Takes the middle row of each band, such as 16 for the first and 304 for the last, clear of
    // the edges. A band that was missing or in the wrong place would show another colour.
    const std::uint32_t px = ui.pixel(10, static_cast<int>(band * 32 + 16));
    EXPECT_EQ(testing::red(px), band * 25);
    EXPECT_EQ(testing::blue(px), 255 - band * 25);
  }
}

TEST(UiPass, WritesComputedValuesInPhysicalPixelsAndClampsScrolling) {
  UiApp ui(200, 100);
  // At two physical pixels to a logical one, a value left in the wrong unit is off by a factor of
  // two and cannot pass by chance.
  ui.world().resource_mut<platform::WindowInfo>()->scale_factor_override = 2.0F;
  Node column = sized(10, 5, 40, 30);
  column.flex_direction = FlexDirection::Column;
  column.overflow = Overflow::scroll_y();
  // Far beyond the end of the content, so the pass has to pull it back.
  Entity scroller = ui.spawn(Entity::null(), column, ScrollPosition{500.0F});
  Node item;
  item.height = Val::px(20);
  // Without it the three items would shrink to fit the 30 pixels of the column, leaving nothing to
  // scroll.
  item.flex_shrink = 0;
  for (int i = 0; i < 3; ++i) ui.spawn(scroller, item);
  ui.app.update();
  ui.app.update();
  const auto* cn = ui.world().get<ComputedNode>(scroller);
  ASSERT_NE(cn, nullptr);
  // Size and centre are physical: 40 by 30 becomes 80 by 60, and the centre is (10 + 20) * 2 = 60
  // across and (5 + 15) * 2 = 40 down.
  EXPECT_FLOAT_EQ(cn->width, 80.0F);
  EXPECT_FLOAT_EQ(cn->height, 60.0F);
  EXPECT_FLOAT_EQ(cn->centre_x, 60.0F);
  EXPECT_FLOAT_EQ(cn->centre_y, 40.0F);
  EXPECT_FLOAT_EQ(cn->inverse_scale_factor, 0.5F);
  EXPECT_FLOAT_EQ(cn->content_height, 120.0F);
  // The scroll position is clamped in logical pixels, while content_height above is physical: 3 *
  // 20 * 2 = 120 there, 60 here. The result is written back to the component.
  EXPECT_FLOAT_EQ(ui.world().get<ScrollPosition>(scroller)->y, 30.0F) << "content 60 - viewport 30";
  // The other end of the range: a negative position goes back to zero.
  ui.world().get_mut<ScrollPosition>(scroller)->y = -4.0F;
  ui.app.update();
  EXPECT_FLOAT_EQ(ui.world().get<ScrollPosition>(scroller)->y, 0.0F);
}

TEST(UiPass, VisibilityInheritsAndDisplayNoneHidesTheSubtree) {
  UiApp ui;
  Node hidden = sized(0, 0, 50, 50);
  hidden.visibility = Visibility::Hidden;
  Entity parent = ui.spawn(Entity::null(), hidden);
  // A default node takes over its parent's visibility, so it is hidden with it.
  Entity inherits = ui.spawn(parent, Node{});
  Node shown;
  // Asking to be visible overrides the hidden parent; being hidden does not bind the whole
  // subtree.
  shown.visibility = Visibility::Visible;
  Entity visible = ui.spawn(parent, shown);
  Node none = sized(0, 0, 10, 10);
  // This one removes the node from the layout: its width is zero although ten pixels were asked
  // for, and its child goes with it.
  none.display = Display::None;
  Entity gone = ui.spawn(Entity::null(), none);
  Entity under_gone = ui.spawn(gone, Node{});
  ui.app.update();
  EXPECT_FALSE(ui.world().get<ComputedNode>(parent)->visible);
  EXPECT_FALSE(ui.world().get<ComputedNode>(inherits)->visible);
  EXPECT_TRUE(ui.world().get<ComputedNode>(visible)->visible);
  EXPECT_FALSE(ui.world().get<ComputedNode>(gone)->visible);
  EXPECT_FALSE(ui.world().get<ComputedNode>(under_gone)->visible);
  EXPECT_FLOAT_EQ(ui.world().get<ComputedNode>(gone)->width, 0.0F);
}

// A button under a passing overlay on its left half and a blocking one on its right quarter.
struct PointerScene {
  UiApp ui{200, 200};
  Entity button;
  Entity clipped_button;
  Entity hidden_button;
  // Later nodes lie over earlier ones, so the two overlays are spawned after the button they
  // cover. The closing update gives the pointer a layout to meet before a test sends its first
  // event.
  PointerScene() {
    button = ui.spawn(Entity::null(), testing::sized(0, 0, 100, 100), Interaction{});
    ui.spawn(Entity::null(), testing::sized(0, 0, 50, 100));  // plain: lets the pointer through
    ui.spawn(Entity::null(), testing::sized(75, 0, 25, 100), FocusPolicy{FocusPolicy::Block});
    Node clip = testing::sized(0, 120, 50, 50);
    clip.overflow = Overflow::clip();
    Entity clipper = ui.spawn(Entity::null(), clip);
    // Twice as wide as its parent, so its right half, x 50 to 100, exists in the layout but is cut
    // off on screen.
    clipped_button = ui.spawn(clipper, testing::sized(0, 0, 100, 50), Interaction{});
    Node hidden = testing::sized(150, 0, 50, 50);
    hidden.visibility = Visibility::Hidden;
    hidden_button = ui.spawn(Entity::null(), hidden, Interaction{});
    ui.app.update();
  }
  Interaction::State state(Entity e) { return ui.world().get<Interaction>(e)->state; }
};

TEST(UiPointer, HoverPassesPlainNodesAndStopsAtBlockingOnes) {
  PointerScene s;
  struct Case {
    int x, y;
    Interaction::State button, clipped, hidden;
  };
  // The rows share one scene and are walked in order, so they also check that hover ends: the
  // button is hovered in the second row and must have lost it by the third.
  const Case cases[] = {
      {25, 50, Interaction::Hovered, Interaction::None, Interaction::None},   // under the passing overlay
      {60, 50, Interaction::Hovered, Interaction::None, Interaction::None},   // bare button
      {90, 50, Interaction::None, Interaction::None, Interaction::None},      // under the blocking node
      {25, 140, Interaction::None, Interaction::Hovered, Interaction::None},  // visible part of the clipped button
      {75, 140, Interaction::None, Interaction::None, Interaction::None},     // clipped away
      {175, 25, Interaction::None, Interaction::None, Interaction::None},     // hidden button
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    s.ui.motion(c.x, c.y);
    s.ui.app.update();
    EXPECT_EQ(s.state(s.button), c.button);
    EXPECT_EQ(s.state(s.clipped_button), c.clipped);
    EXPECT_EQ(s.state(s.hidden_button), c.hidden);
  }
}

// One gesture at a time is followed through the frames. A press belongs to the button it began on
// until the left mouse button is let go, wherever the pointer is by then.
TEST(UiPointer, PressIsSeenInItsFrameAndHeldWhileLeavingUntilRelease) {
  PointerScene s;
  s.ui.motion(60, 50);
  s.ui.button(true);
  s.ui.app.update();
  EXPECT_EQ(s.state(s.button), Interaction::Pressed) << "pressed in the frame of the press";
  s.ui.motion(190, 190);
  s.ui.app.update();
  EXPECT_EQ(s.state(s.button), Interaction::Pressed) << "held while leaving";
  // Both edges of the right button arrive while the left one is held; neither the press nor its
  // release may end the hold.
  s.ui.button(true, SDL_BUTTON_RIGHT);
  s.ui.button(false, SDL_BUTTON_RIGHT);
  s.ui.app.update();
  EXPECT_EQ(s.state(s.button), Interaction::Pressed) << "other buttons do not count";
  // Released over empty space at 190, 190, so the button goes straight to None and not to Hovered.
  s.ui.button(false);
  s.ui.app.update();
  EXPECT_EQ(s.state(s.button), Interaction::None);

  // A press and its release in one frame still show as pressed for one frame.
  s.ui.motion(60, 50);
  s.ui.button(true);
  s.ui.button(false);
  s.ui.app.update();
  EXPECT_EQ(s.state(s.button), Interaction::Pressed);
  s.ui.app.update();
  // The release was in the frame before, and the pointer still rests on the button, so Hovered is
  // what remains.
  EXPECT_EQ(s.state(s.button), Interaction::Hovered);

  // A press over the blocking node does not press the button below it.
  s.ui.motion(90, 50);
  s.ui.button(true);
  s.ui.app.update();
  EXPECT_EQ(s.state(s.button), Interaction::None);
  s.ui.button(false);
  s.ui.app.update();
}

TEST(UiPointer, ThePointerMeetsTheLayoutOnScreenWhileANewerOneWaitsForItsDrawing) {
  UiApp ui;
  ui.app.insert_resource(SlowUpdate{ui.app.use_virtual_clock(), false});
  ui.app.add_systems(stage::Update, ORVIX_SYSTEM(do_slow_update));
  Entity button =
      ui.spawn(Entity::null(), sized(10, 10, 50, 50), Interaction{}, BackgroundColor{Color::rgb(1, 0, 0)});
  ui.app.update();
  const auto state = [&] { return ui.world().get<Interaction>(button)->state; };

  // The button moves while frames are out of time: its drawing waits three frames, and the
  // window shows it where it was.
  ui.world().resource_ref<SlowUpdate>().slow = true;
  // The layout moves the button to x 200 to 250 while the window goes on showing it at 10 to 60.
  ui.world().get_mut<Node>(button)->inset.left = Val::px(200);
  ui.app.update();
  // Where the newer layout has the button but the window shows nothing. Pressing here must miss,
  // as it would for someone looking at the screen.
  ui.motion(220, 30);
  ui.button(true);
  ui.app.update();
  EXPECT_EQ(state(), Interaction::None) << "a press where the button is not shown yet";
  ui.button(false);
  // Inside the old place. This is the third frame of the wait, so the picture is still the first
  // one.
  ui.motion(30, 30);
  ui.app.update();
  EXPECT_EQ(state(), Interaction::Hovered) << "the button as shown";
  EXPECT_EQ(ui.pixel(30, 30), 0xff0000ffu);
  EXPECT_EQ(ui.stats().redraws, 1u);

  // The fourth frame draws, and the pointer is met by the new layout from then on.
  ui.app.update();
  EXPECT_EQ(ui.stats().redraws, 2u);
  EXPECT_EQ(ui.pixel(220, 30), 0xff0000ffu);
  // The pointer was left over the old place, so it has to move before it can meet the button
  // again.
  ui.motion(220, 30);
  ui.app.update();
  EXPECT_EQ(state(), Interaction::Hovered) << "drawn where it went, it is met there";
}

TEST(UiPointer, PressedSetBySystemLastsUntilAReleaseEdge) {
  PointerScene s;
  // Set from outside, with no mouse event behind it. Without a release edge the pass has no reason
  // to take it back.
  s.ui.world().get_mut<Interaction>(s.button)->state = Interaction::Pressed;
  for (int i = 0; i < 3; ++i) s.ui.app.update();
  EXPECT_EQ(s.state(s.button), Interaction::Pressed) << "the button is not held, but no release was seen";
  s.ui.motion(190, 190);
  // This press lands on empty space, so the release that follows ends a press the button had no
  // part in, and it still clears the state.
  s.ui.button(true);
  s.ui.app.update();
  s.ui.button(false);
  s.ui.app.update();
  EXPECT_EQ(s.state(s.button), Interaction::None);
}

// The box spans 60 to 140 by 50 to 70 around the centre 100, 60. A quarter turn makes that 90 to
// 110 by 20 to 100.
TEST(UiPointer, HitsFollowRotation) {
  UiApp ui(200, 120);
  Entity b = ui.spawn(Entity::null(), sized(60, 50, 80, 20), Interaction{},
                      Rotation{static_cast<float>(std::numbers::pi / 2)});
  ui.app.update();
  struct Case {
    int x, y;
    Interaction::State want;
  };
  // Each point gives the opposite answer without the turn: 100, 25 lies only in the turned box,
  // and 65, 60 only in the unturned one.
  for (const Case& c : {Case{100, 25, Interaction::Hovered}, Case{65, 60, Interaction::None}}) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    ui.motion(c.x, c.y);
    ui.app.update();
    EXPECT_EQ(ui.world().get<Interaction>(b)->state, c.want);
  }
}

TEST(UiInput, MouseButtonsCursorAndWheel) {
  UiApp ui;
  ui.motion(12, 34);
  ui.button(true);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  // Only the fractional field is set and the whole-number one stays zero, so the expected -1.5 can
  // come from nowhere else.
  wheel.wheel.preciseY = -1.5F;
  ui.backend->push_event(wheel);
  ui.app.update();
  const auto& buttons = *ui.world().resource<MouseButtons>();
  EXPECT_TRUE(buttons.just_pressed(MouseButton::Left));
  EXPECT_TRUE(buttons.pressed(MouseButton::Left));
  const auto& cursor = *ui.world().resource<CursorPosition>();
  // Both are optional and are dereferenced below, so the test stops if either is empty.
  ASSERT_TRUE(cursor.logical && cursor.physical);
  EXPECT_EQ(*cursor.logical, (std::pair{12.0F, 34.0F}));
  const auto& wheels = *ui.world().resource<Events<MouseWheel>>();
  ASSERT_EQ(wheels.current.size(), 1u);
  EXPECT_FLOAT_EQ(wheels.current[0].y, -1.5F);
  // A frame without events: just_pressed lasts for the frame of the press, while pressed holds
  // until the release.
  ui.app.update();
  EXPECT_FALSE(ui.world().resource<MouseButtons>()->just_pressed(MouseButton::Left));
  EXPECT_TRUE(ui.world().resource<MouseButtons>()->pressed(MouseButton::Left));
  ui.button(false);
  ui.app.update();
  EXPECT_TRUE(ui.world().resource<MouseButtons>()->just_released(MouseButton::Left));
  EXPECT_FALSE(ui.world().resource<MouseButtons>()->pressed(MouseButton::Left));

}

// The modifier bits of the event stay zero, so which modifiers are held has to be worked out from
// the key events themselves.
SDL_Event key(bool down, SDL_Keycode sym, SDL_Scancode sc, bool repeat = false) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.sym = sym;
  e.key.keysym.scancode = sc;
  e.key.repeat = repeat ? 1 : 0;
  return e;
}
SDL_Event text(const char* t) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  // Writes no more than the event's fixed buffer holds and ends the text with a zero; longer text
  // is cut.
  std::snprintf(e.text.text, sizeof e.text.text, "%s", t);
  return e;
}
LogicalKey character(std::string c) {
  LogicalKey k;
  k.character = std::move(c);
  return k;
}
// Sets both the enum and the key's name, and leaves the character empty. Keys that share
// NamedKey::Other are told apart by the name.
LogicalKey named(NamedKey n, std::string name) {
  LogicalKey k;
  k.named = n;
  k.name = std::move(name);

  return k;
}

TEST(UiKeyboard, MergesKeyDownWithItsTextAndMapsNamedKeys) {
  struct Case {
    const char* what;
    std::vector<SDL_Event> events;
    std::vector<KeyboardInput> expected;
    // The modifiers expected to be still down once the events are handled, as opposed to those
    // stored with each input.
    KeysHeld held;
  };

  // An expected input lists key, pressed, repeat, scancode and the modifiers held at that moment;
  // leaving the last out means none. In the first row the text "A" replaces the key's own name on
  // the way down, while the release carries no text and so falls back to the layout's "a".
  const Case cases[] = {
      {"key down plus text",
       {key(true, SDLK_a, SDL_SCANCODE_A), text("A"), key(false, SDLK_a, SDL_SCANCODE_A)},
       {{character("A"), true, false, SDL_SCANCODE_A}, {character("a"), false, false, SDL_SCANCODE_A}},
       {}},
      {"Control+A takes the layout name",
       {key(true, SDLK_LCTRL, SDL_SCANCODE_LCTRL), key(true, SDLK_a, SDL_SCANCODE_A, true)},
       {{named(NamedKey::Other, "Left Ctrl"), true, false, SDL_SCANCODE_LCTRL, {.control_left = true}},
        {character("a"), true, true, SDL_SCANCODE_A, {.control_left = true}}},
       {.control_left = true}},
      {"a Control tap within the frame: each event keeps what was held at it",
       {key(true, SDLK_LCTRL, SDL_SCANCODE_LCTRL), key(true, SDLK_a, SDL_SCANCODE_A),
        key(false, SDLK_LCTRL, SDL_SCANCODE_LCTRL), key(true, SDLK_b, SDL_SCANCODE_B), text("b")},
       {{named(NamedKey::Other, "Left Ctrl"), true, false, SDL_SCANCODE_LCTRL, {.control_left = true}},
        {character("a"), true, false, SDL_SCANCODE_A, {.control_left = true}},
        {named(NamedKey::Other, "Left Ctrl"), false, false, SDL_SCANCODE_LCTRL, {}},
        {character("b"), true, false, SDL_SCANCODE_B, {}}},
       {}},
      {"AltGr character",
       {key(true, SDLK_RALT, SDL_SCANCODE_RALT), key(true, SDLK_q, SDL_SCANCODE_Q), text("@")},
       {{named(NamedKey::Other, "Right Alt"), true, false, SDL_SCANCODE_RALT, {.alt_right = true}},
        {character("@"), true, false, SDL_SCANCODE_Q, {.alt_right = true}}},
       {.alt_right = true}},
      {"Space is a named key",
       {key(true, SDLK_SPACE, SDL_SCANCODE_SPACE), text(" ")},
       {{named(NamedKey::Space, "Space"), true, false, SDL_SCANCODE_SPACE}},
       {}},
      {"keys without text are named",
       {key(true, SDLK_RETURN, SDL_SCANCODE_RETURN), key(true, SDLK_PASTE, SDL_SCANCODE_PASTE),
        key(true, SDLK_F5, SDL_SCANCODE_F5), key(true, SDLK_LEFT, SDL_SCANCODE_LEFT)},
       {{named(NamedKey::Enter, "Return"), true, false, SDL_SCANCODE_RETURN},
        {named(NamedKey::Paste, "Paste"), true, false, SDL_SCANCODE_PASTE},
        {named(NamedKey::Other, "F5"), true, false, SDL_SCANCODE_F5},
        {named(NamedKey::ArrowLeft, "Left"), true, false, SDL_SCANCODE_LEFT}},
       {}},
      {"text of an input method",
       {text("日本")},
       {{character("日本"), true, false, SDL_SCANCODE_UNKNOWN}},
       {}},
      {"a whole chord in one frame keeps Control on its letter",
       {key(true, SDLK_LCTRL, SDL_SCANCODE_LCTRL), key(true, SDLK_a, SDL_SCANCODE_A),
        key(false, SDLK_a, SDL_SCANCODE_A), key(false, SDLK_LCTRL, SDL_SCANCODE_LCTRL),
        key(true, SDLK_b, SDL_SCANCODE_B), text("b")},
       {{named(NamedKey::Other, "Left Ctrl"), true, false, SDL_SCANCODE_LCTRL, {.control_left = true}},
        {character("a"), true, false, SDL_SCANCODE_A, {.control_left = true}},
        {character("a"), false, false, SDL_SCANCODE_A, {.control_left = true}},
        {named(NamedKey::Other, "Left Ctrl"), false, false, SDL_SCANCODE_LCTRL},
        {character("b"), true, false, SDL_SCANCODE_B}},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Passed in and updated by the call. A fresh one for each row keeps a Control left down in one
    // from leaking into the next.
    KeysHeld held;
    EXPECT_EQ(keyboard_events(c.events, held), c.expected);
    EXPECT_EQ(held, c.held);
  }
}

TEST(UiKeyboard, EventsReachSystemsInArrivalOrder) {
  UiApp ui;
  ui.backend->push_event(key(true, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT));
  ui.backend->push_event(key(true, SDLK_b, SDL_SCANCODE_B));
  ui.backend->push_event(text("B"));
  ui.backend->push_event(key(false, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT));
  ui.app.update();
  const auto& events = ui.world().resource<Events<KeyboardInput>>()->current;
  // Four raw events make three inputs, because the letter's key down and its text become one. The
  // indexes below count the merged ones: Shift down, "B", Shift up.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1].key, character("B"));
  EXPECT_FALSE(events[2].pressed);
  // Shift was let go within the same frame, so the resource shows the state at the end of it and
  // not while "B" was typed.
  EXPECT_FALSE(ui.world().resource<KeysHeld>()->shift_left);
}

TEST(UiPass, TextsFollowChangesAndSecretCachesGoWithTheirText) {
  UiApp ui(300, 100);
  std::ifstream in(testing::font_path(), std::ios::binary);
  auto font = *ui.assets().font_from_bytes({std::istreambuf_iterator<char>(in), {}});
  Text secret = Text::plain(SecretString("hunter2"), font, 16, Color::white());
  Entity e = ui.spawn(Entity::null(), Node{}, std::move(secret));
  ui.app.update();
  const auto& state = ui.world().resource_ref<UiState>();
  ASSERT_TRUE(state.texts.contains(e));
  const float before = ui.world().get<ComputedNode>(e)->width;
  EXPECT_GT(before, 0.0F);
  // Kept only to compare addresses: the same object in the next frame means that the shaping was
  // not repeated.
  const PreparedText* first = state.texts.at(e).prepared.get();
  ui.app.update();
  EXPECT_EQ(state.texts.at(e).prepared.get(), first) << "unchanged text is not shaped again";
  ui.world().get_mut<Text>(e)->spans[0].text = SecretString("hunter2hunter2");
  ui.app.update();
  EXPECT_GT(ui.world().get<ComputedNode>(e)->width, before) << "measured again after the change";
  // A text whose font has gone measures zero instead of keeping its last width.
  ui.world().get_mut<Text>(e)->spans[0].font = nullptr;
  ui.app.update();
  EXPECT_FLOAT_EQ(ui.world().get<ComputedNode>(e)->width, 0.0F) << "fonts change at run time";
  ui.world().despawn(e);
  ui.app.update();
  // The entry holds prepared forms of the text, so a secret would outlive its entity if the entry
  // stayed.
  EXPECT_FALSE(state.texts.contains(e)) << "the cache entry goes with its text";
}

// A request counts for one frame, so a system that wants another cursor has to ask again in each.
TEST(UiInput, CursorIconIsSetByRequestEachFrame) {
  UiApp ui;
  ui.app.update();
  ui.world().resource_mut<CursorIconRequest>()->icon = platform::CursorIcon::PointingHand;
  ui.app.update();
  EXPECT_EQ(ui.backend->cursor(), platform::CursorIcon::PointingHand);
  ui.app.update();
  EXPECT_EQ(ui.backend->cursor(), platform::CursorIcon::Arrow) << "no request this frame: the arrow";
}

TEST(UiPass, AnImageRequestedByPathShowsOnceLoaded) {
  // The process id in the name keeps test runs going on at the same time out of each other's
  // files.
  const auto dir = std::filesystem::temp_directory_path() / ("orvix_ui_image_load_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 2, 2, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 0, 255, 0, 255));
  ASSERT_EQ(IMG_SavePNG(s, (dir / "green.png").c_str()), 0);
  SDL_FreeSurface(s);
  // The encoded picture is kept in memory, to be written into the pipe later.
  std::string png;
  {
    std::ifstream in(dir / "green.png", std::ios::binary);
    png.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The image is requested from a pipe, so its load cannot finish before the test writes it.
  const auto pipe = dir / "pending.png";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

  UiApp ui;
  // The entity is spawned while the load is still pending, so the node has to cope with an image
  // that has no pixels yet.
  ui.spawn(Entity::null(), sized(0, 0, 40, 40), ImageNode{ui.assets().load_image(pipe)});
  ui.app.update();
  const auto drawn = ui.stats().redraws;
  EXPECT_EQ(ui.pixel(20, 20), 0x000000ffu) << "not loaded yet: nothing drawn";
  {
    // Opening the pipe for writing waits until the loader has it open for reading. The inner scope
    // closes it again, and that close is the end of file the loader reads up to.
    std::ofstream out(pipe, std::ios::binary);
    out << png;
  }
  // Wait for the load before the next frame; otherwise that frame could run before the image is
  // ready and draw nothing new.
  ui.assets().wait_idle();
  ui.app.update();
  // No component changed here, so the drawing comes from the finished load alone.
  EXPECT_EQ(ui.stats().redraws, drawn + 1) << "a finished load redraws";
  EXPECT_EQ(ui.pixel(20, 20), 0x00ff00ffu);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace orvix::engine::ui
