/*
 * Runs the terms dialog from opening to the registration request. `spawn_terms_dialog` builds it
 * with a loading line, and `start_terms_fetch` notices the new modal and starts a detached
 * download unless `TermsLoader` already has, or is fetching, the texts in the current language.
 * `show_legal_texts` polls the channel and fills the body, adding the consent checkbox only on
 * success. Reaching the end of the scroll area makes the checkbox label flash once.
 * `handle_terms_buttons` closes the dialog and sends `Register` only when the box is ticked.
 * `TermsLoader` outlives a single dialog, so fetched texts serve the next one too.
 */
#include "src/ui/signin/terms_dialog.hpp"

#include <cmath>
#include <memory>
#include <numbers>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "orvix/engine/log.hpp"
#include "orvix/engine/ui/components.hpp"
#include "src/shell/config.hpp"
#include "src/locale/locale_plugin.hpp"
#include "src/net/network_client.hpp"
#include "src/ui/screen/components.hpp"
#include "src/library/resources.hpp"
#include "src/ui/screen/dialog_scroll.hpp"
#include "src/ui/signin/game_client_guard.hpp"
#include "src/ui/screen/modal_root.hpp"
#include "src/ui/screen/node_writes.hpp"
#include "src/ui/widgets/button.hpp"
#include "src/ui/widgets/checkbox.hpp"
#include "src/ui/widgets/components.hpp"

namespace orvix::launcher::ui::signin {

namespace eui = engine::ui;
using engine::Entity;

namespace {

// White at low alpha lightens whatever lies beneath, so track and thumb do not depend on the
// theme.
constexpr ui::widgets::Color k_track_colour = ui::widgets::Color::rgba(1.0F, 1.0F, 1.0F, 0.1F);
constexpr ui::widgets::Color k_thumb_colour = ui::widgets::Color::rgba(1.0F, 1.0F, 1.0F, 0.35F);

// The text starts empty because the callers spawn it together with a `locale::Tr` key that names
// its content.
eui::Text label_text(const eui::FontHandle& font, float size, ui::widgets::Color color) {
  return eui::Text::plain("", font, size, color);
}

/// A full-width text in the dialog's standard style.
eui::Node full_width() {
  eui::Node n;
  n.width = eui::Val::percent(100.0F);
  return n;
}

eui::Node spacer(float height) {
  eui::Node n;
  n.height = eui::Val::px(height);
  // Without this the column could squeeze the gap away once its content is taller than the space
  // it has.
  n.flex_shrink = 0.0F;
  return n;
}

void spawn_standard_label(engine::ChildBuilder& parent, const ui::widgets::UiTheme& theme, const char* key) {
  parent.spawn(full_width(), label_text(theme.font_regular, theme.font_md, theme.text_secondary),
               locale::Tr{key});
}

// `marker` gives the button a component type of its own, which is how `handle_terms_checkbox`
// finds the register button. `UiButton`, `Interaction` and the action must all be present, since
// `handle_terms_buttons` queries for the three together.
void spawn_footer_button(engine::ChildBuilder& footer, const ui::widgets::UiTheme& theme,
                         ui::screen::LoginAction action, ui::widgets::Color background, const char* key,
                         auto marker) {
  eui::Node button;
  button.height = eui::Val::px(44.0F);
  button.flex_grow = 1.0F;
  button.justify_content = eui::JustifyContent::Center;
  button.align_items = eui::AlignItems::Center;
  footer
      .spawn(button, marker, action, widgets::UiButton{}, eui::Interaction{},
             eui::BackgroundColor{background}, eui::BorderRadius::all(theme.radius))
      .with_children([&](engine::ChildBuilder& b) {
        b.spawn(eui::Node{}, label_text(theme.font_display, theme.font_md, theme.text_on_accent),
                locale::Tr{key});
      });
}

void spawn_scroll_area(engine::ChildBuilder& middle, const ui::widgets::UiTheme& theme) {
  eui::Node scroll;
  scroll.flex_direction = eui::FlexDirection::Column;
  scroll.flex_grow = 1.0F;
  // A flex item does not normally shrink below its content. A minimum of zero lets this one stay
  // at the height it is given and scroll the rest.
  scroll.min_height = eui::Val::px(0.0F);
  scroll.overflow = eui::Overflow::scroll_y();
  scroll.padding.right = theme.space_sm;
  middle.spawn(scroll, ui::screen::TermsScrollContent{}, eui::ScrollPosition{})
      .with_children([&](engine::ChildBuilder& content) {
        eui::Node body = full_width();
        body.flex_direction = eui::FlexDirection::Column;
        // Keeps the body at its full height, so long texts overflow and scroll instead of being
        // pressed into the viewport.
        body.flex_shrink = 0.0F;
        body.row_gap = 6.0F;
        // Spawned without `TermsBodyFilled`; its absence marks a dialog that still waits for
        // texts, both for `show_legal_texts` and for a refetch on a change of language.
        content.spawn(body, ui::screen::TermsBody{}).with_children([&](engine::ChildBuilder& b) {
          spawn_standard_label(b, theme, "terms-loading");
        });
        eui::Node slot = full_width();
        slot.padding.bottom = theme.space_sm;
        slot.flex_shrink = 0.0F;
        // The slot stays empty until the texts are shown. As long as no checkbox exists in it,
        // accepting has no effect.
        content.spawn(slot, ui::screen::TermsAcceptSlot{});
      });

  eui::Node track;
  track.width = eui::Val::px(8.0F);
  track.height = eui::Val::percent(100.0F);
  track.margin.left = 4.0F;
  track.flex_shrink = 0.0F;
  middle
      .spawn(track, ui::screen::TermsScrollbarTrack{}, eui::Interaction{},
             eui::BackgroundColor{k_track_colour}, eui::BorderRadius::all(3.0F))
      .with_children([&](engine::ChildBuilder& t) {
        eui::Node thumb;
        thumb.position = eui::PositionType::Absolute;
        thumb.inset.top = eui::Val::px(0.0F);
        thumb.width = eui::Val::percent(100.0F);
        thumb.height = eui::Val::percent(30.0F);
        t.spawn(thumb, ui::screen::TermsScrollbarThumb{}, widgets::ScrollbarThumb{}, eui::Interaction{},
                eui::BackgroundColor{k_thumb_colour}, eui::BorderRadius::all(3.0F));
      });
}

void spawn_dialog_box(engine::ChildBuilder& root, const ui::widgets::UiTheme& theme) {
  eui::Node box;
  box.width = eui::Val::px(720.0F);
  box.height = eui::Val::px(620.0F);
  box.flex_direction = eui::FlexDirection::Column;
  box.overflow = eui::Overflow::clip();
  box.border = eui::Edges::all(1.0F);
  root.spawn(box, eui::BorderColor{theme.border}, eui::BorderRadius::all(theme.radius),
             eui::BackgroundColor{theme.surface.with_alpha(1.0F)})
      .with_children([&](engine::ChildBuilder& dialog) {
        eui::Node header = full_width();
        header.padding = eui::Edges::xy(theme.space_lg, theme.space_md);
        header.border.bottom = 1.0F;
        header.flex_shrink = 0.0F;
        dialog.spawn(header, eui::BorderColor{theme.border}).with_children([&](engine::ChildBuilder& h) {
          h.spawn(eui::Node{}, label_text(theme.font_semibold, theme.font_lg + 2.0F, theme.text),
                  locale::Tr{"terms-title"});
        });

        eui::Node middle = full_width();
        // The middle takes the height that header and footer leave of the 620 pixels; the zero
        // minimum again allows it to be smaller than its content.
        middle.flex_grow = 1.0F;
        middle.min_height = eui::Val::px(0.0F);
        middle.padding = {theme.space_lg, theme.space_sm, theme.space_md, theme.space_md};
        dialog.spawn(middle).with_children([&](engine::ChildBuilder& m) { spawn_scroll_area(m, theme); });

        eui::Node footer = full_width();
        footer.align_items = eui::AlignItems::Center;
        footer.padding = eui::Edges::xy(theme.space_lg, theme.space_md);
        footer.border.top = 1.0F;
        footer.column_gap = theme.space_sm;
        footer.flex_shrink = 0.0F;
        dialog.spawn(footer, eui::BorderColor{theme.border}).with_children([&](engine::ChildBuilder& f) {
          spawn_footer_button(f, theme, ui::screen::LoginAction::CancelTerms, theme.accent, "common-cancel",
                              ui::screen::TermsCancelButton{});
          // Starts muted because no checkbox exists yet; `handle_terms_checkbox` recolours it once
          // there is one.
          spawn_footer_button(f, theme, ui::screen::LoginAction::AcceptTerms, theme.accent_muted,
                              "terms-register", ui::screen::TermsRegisterButton{});
        });
      });
}

void spawn_consent_checkbox(engine::ChildBuilder& slot, const ui::widgets::UiTheme& theme) {
  eui::Node row;
  row.align_items = eui::AlignItems::Center;
  row.margin.top = theme.space_md;
  row.column_gap = theme.space_sm;
  // The consent state sits on the whole row, not on the square, so the row is the entity that the
  // checkbox, button and flash systems look up.
  slot.spawn(row, ui::screen::TermsAcceptCheckbox{}, widgets::Checkbox{}, widgets::CheckboxState{},
             eui::Interaction{}, eui::BackgroundColor{ui::widgets::Color::transparent()})
      .with_children([&](engine::ChildBuilder& r) {
        eui::Node square;
        square.width = eui::Val::px(18.0F);
        square.height = eui::Val::px(18.0F);
        square.flex_shrink = 0.0F;
        square.justify_content = eui::JustifyContent::Center;
        square.align_items = eui::AlignItems::Center;
        square.border = eui::Edges::all(1.0F);
        r.spawn(square, widgets::CheckboxBox{}, eui::BorderColor{theme.border},
                eui::BackgroundColor{ui::widgets::Color::transparent()}, eui::BorderRadius::all(4.0F))
            .with_children([&](engine::ChildBuilder& sq) {
              eui::Node icon;
              icon.position = eui::PositionType::Absolute;
              icon.inset.left = eui::Val::px(0.0F);
              icon.inset.top = eui::Val::px(0.0F);
              icon.width = eui::Val::percent(100.0F);
              icon.height = eui::Val::percent(100.0F);
              icon.visibility = eui::Visibility::Hidden;
              sq.spawn(icon, widgets::CheckboxIcon{}).with_children([&](engine::ChildBuilder& tick) {
                // The tick is drawn from two bars, a short and a long one, so it does not depend
                // on a font having the glyph.
                for (const widgets::TickBar& bar : {widgets::k_tick_short, widgets::k_tick_long})
                  widgets::spawn_tick_bar(tick, theme.text_on_accent, bar.centre_x, bar.centre_y, bar.length, bar.angle);
              });
            });
        eui::Node label;
        label.flex_shrink = 1.0F;
        // Has to remain a direct child of the row: `animate_terms_accept_flash` recolours only
        // direct children that carry a `Text`.
        r.spawn(label, label_text(theme.font_regular, theme.font_sm, theme.text_secondary),
                locale::Tr{"terms-accept"});
      });
}

/// What one look at the fetch's queue gave.
enum class FetchPoll { Waiting, Done, Failed };

// Takes at most one result and never blocks. `Done` also covers the case with no fetch pending, so
// the caller goes on to use stored documents; `Failed` is returned once, because the receiver is
// dropped with it.
FetchPoll poll_fetch(library::TermsLoader& loader, locale::Language current) {
  if (!loader.receiver) return FetchPoll::Done;
  // The worker holds the only other reference; look before taking, so that a result sent just
  // before it let go is not mistaken for an ended thread.
  const bool worker_gone = loader.receiver.use_count() == 1;
  auto result = loader.receiver->try_receive();
  // An empty queue means waiting only while the worker still holds the channel; once it is gone,
  // nothing more can arrive.
  if (!result && !worker_gone) return FetchPoll::Waiting;
  loader.receiver.reset();
  // The language recorded at the start labels the texts, since the current one may have changed
  // during the download.
  const auto language = loader.language.value_or(current);
  loader.language.reset();
  // Two layers: the outer one says whether something arrived, the inner one whether the download
  // succeeded. Documents stored earlier are replaced only on success.
  if (result && result->has_value()) {
    loader.documents =
        library::LegalDocuments{std::move((*result)->first), std::move((*result)->second), language};
    return FetchPoll::Done;
  }
  const std::string reason = result ? result->error() : std::string("download thread ended");
  orvix::log::get(ui::screen::k_screen_log_target)->warn("Failed to load legal texts: {}", reason);
  return FetchPoll::Failed;
}

// Strips all trailing slashes, not just one: "base//" becomes "base", and a string of slashes
// alone becomes empty.
std::string trimmed_base(std::string base) {
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

}  // namespace

// Lowers ASCII letters by range and leaves other characters alone, so "EN" gives "en" whatever the
// C locale is.
std::string legal_language_code(locale::Language language) {
  std::string code(locale::code(language));
  for (char& c : code)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return code;
}

void spawn_terms_dialog(engine::Commands& commands, const ui::widgets::UiTheme& theme) {
  ui::screen::spawn_modal_root(commands, theme, 100)
      .insert(ui::screen::TermsModal{})
      .with_children([&](engine::ChildBuilder& r) { spawn_dialog_box(r, theme); });
}

void spawn_legal_text_nodes(engine::ChildBuilder& parent, const ui::widgets::UiTheme& theme,
                            const net::LegalDocument& document) {
  parent.spawn(full_width(), eui::Text::plain(document.title, theme.font_semibold, theme.font_lg, theme.text));
  // Counts from 1 for each document, so the numbering starts over in the second one. A first
  // heading "Scope" is shown as "1. Scope".
  std::size_t number = 1;
  for (const auto& section : document.sections) {
    parent.spawn(spacer(theme.space_xs));
    parent.spawn(full_width(), eui::Text::plain(std::to_string(number++) + ". " + section.heading, theme.font_semibold,
                                                theme.font_md, theme.text));
    // Fetched text is spawned as it is, without a `Tr` key, because it already comes in the
    // requested language.
    for (const auto& paragraph : section.paragraphs)
      parent.spawn(full_width(), eui::Text::plain(paragraph, theme.font_regular, theme.font_md, theme.text_secondary));
  }
}

// Acts when a dialog has just opened or when one still loading changes language. After that it has
// three ways out: stored texts in the right language, a running fetch in the right language, or a
// new fetch that replaces any other.
void start_terms_fetch(engine::SystemContext& ctx) {
  const bool opened = !ctx.query<>().added<ui::screen::TermsModal>().empty();
  // A dialog still loading when the language changes wants the texts of the new language.
  const bool relanguaged =
      ctx.resource_changed<locale::CurrentLanguage>() &&
      !ctx.query<>().with<ui::screen::TermsBody>().without<ui::screen::TermsBodyFilled>().empty();
  if (!opened && !relanguaged) return;
  auto loader = ctx.resource_mut<library::TermsLoader>();
  const auto* config = ctx.resource<shell::LauncherConfig>();
  if (!loader) return;
  const locale::Language language = locale::current_language(ctx.world);
  if (loader.get().documents && loader.get().documents->language == language) {
    // The stored texts serve; a fetch still running in another language must not hold them back.
    if (loader.get().receiver) {
      auto& l = loader.write();
      // The worker owns a reference to its channel, so it can still finish and send; its answer is
      // just not read any more.
      l.receiver.reset();
      l.language.reset();
    }
    return;
  }
  // Reopening the dialog during a download joins the running fetch instead of starting a second
  // one.
  if (loader.get().receiver && loader.get().language == language) return;

  net::LegalFetchJob job;
  job.channel = std::make_shared<net::LegalChannel>();
  // A missing config gives an empty base address and, below, no plain HTTP, so the fetch can be
  // attempted without it.
  job.base_url = trimmed_base(config ? config->api_base_url : std::string());
  job.language = legal_language_code(language);
  job.allow_http = config && config->allow_http;
  auto& l = loader.write();
  // Shares the channel before `job` is moved into the thread, as the member may be empty
  // afterwards. Overwriting an older receiver also drops a fetch in another language.
  l.receiver = job.channel;
  l.language = language;
  try {
    // Nothing joins the thread; its result comes back only through the channel, so no frame waits
    // for the network.
    std::thread(net::fetch_legal_documents, std::move(job)).detach();
  } catch (const std::system_error& error) {
    // No thread, no texts: the dialog shows its error like any failed fetch.
    l.receiver->send(unexpected(std::string("failed to spawn thread: ") + error.what()));
  }
}

// Polls before looking for a dialog, so texts that arrive after it was closed are still stored.
// With no fetch pending the poll counts as done, and that is how a reopened dialog is filled from
// stored texts.
void show_legal_texts(engine::SystemContext& ctx) {
  auto loader = ctx.resource_mut<library::TermsLoader>();
  const auto* theme = ctx.resource<ui::widgets::UiTheme>();
  if (!loader || !theme) return;
  const locale::Language language = locale::current_language(ctx.world);
  FetchPoll poll = FetchPoll::Done;
  // Read before polling, because `poll_fetch` clears the recorded language along with the
  // receiver.
  const std::optional<locale::Language> fetched_in = loader.get().language;
  if (loader.get().receiver) poll = poll_fetch(loader.write(), language);
  if (poll == FetchPoll::Waiting) return;
  // A failure in the language before is no answer for this dialog either.
  if (poll == FetchPoll::Failed && fetched_in && *fetched_in != language) return;
  const auto& l = loader.get();
  // Texts of another language (an answer that came after a change) fill nothing: the fetch in
  // the current language, started on the change, brings the right ones.
  if (poll != FetchPoll::Failed && (!l.documents || l.documents->language != language)) return;
  const auto bodies =
      ctx.query<>().with<ui::screen::TermsBody>().without<ui::screen::TermsBodyFilled>().entities();
  if (bodies.empty()) return;
  for (Entity body : bodies) {
    // The marker keeps later runs from filling the body again, and the loading line goes with the
    // other descendants. An error counts as filled too, so the next attempt comes with a newly
    // opened dialog.
    ctx.commands.entity(body).insert(ui::screen::TermsBodyFilled{}).despawn_descendants();
    engine::ChildBuilder children(ctx.commands, body);
    if (poll == FetchPoll::Failed) {
      spawn_standard_label(children, *theme, "terms-error");
      continue;
    }
    spawn_legal_text_nodes(children, *theme, l.documents->terms);
    children.spawn(spacer(theme->space_md));
    spawn_legal_text_nodes(children, *theme, l.documents->privacy);
    children.spawn(spacer(theme->space_md));
    spawn_standard_label(children, *theme, "terms-consent");
    // Reached only after both texts were added, so consent cannot be given to texts that failed to
    // load.
    for (Entity slot : ctx.query<>().with<ui::screen::TermsAcceptSlot>().entities()) {
      engine::ChildBuilder slot_children(ctx.commands, slot);
      spawn_consent_checkbox(slot_children, *theme);
    }
  }
}

void handle_terms_checkbox(engine::SystemContext& ctx) {
  const auto* theme = ctx.resource<ui::widgets::UiTheme>();
  auto checkbox = ctx.query<const widgets::CheckboxState>().with<ui::screen::TermsAcceptCheckbox>().single();
  const auto button = ctx.query<>().with<ui::screen::TermsRegisterButton>().single();
  // Until the texts are in there is no checkbox, so this returns and the button keeps its first,
  // muted colour.
  if (!theme || !checkbox || !button) return;
  const bool ticked = std::get<1>(*checkbox).checked;
  // Changes the look only; `handle_terms_buttons` checks the tick itself before it accepts.
  ui::screen::set_background_if_changed(ctx.world, std::get<0>(*button),
                                        ticked ? theme->accent : theme->accent_muted);
}

void handle_terms_buttons(engine::SystemContext& ctx) {
  // Presses are gathered first and acted on afterwards, so the query loop is over before entities
  // are despawned or resources written.
  std::vector<ui::screen::LoginAction> pressed;
  for (auto [e, interaction, action] : ctx.query<const eui::Interaction, const ui::screen::LoginAction>()
                                           .with<widgets::UiButton>()
                                           .changed<eui::Interaction>())
    if (ui::screen::is_pressed(interaction)) pressed.push_back(action);
  for (ui::screen::LoginAction action : pressed) {
    if (action == ui::screen::LoginAction::CancelTerms) {
      for (Entity e : ctx.query<>().with<ui::screen::TermsModal>().entities())
        ctx.commands.despawn_recursive(e);
      continue;
    }
    if (action != ui::screen::LoginAction::AcceptTerms) continue;
    const auto checkboxes =
        ctx.query<const widgets::CheckboxState>().with<ui::screen::TermsAcceptCheckbox>().entities();
    // The muted button can still be pressed, so this is the check that enforces consent. It also
    // covers the time before the checkbox exists.
    if (checkboxes.size() != 1 || !ctx.world.get<widgets::CheckboxState>(checkboxes.front())->checked) continue;
    for (Entity e : ctx.query<>().with<ui::screen::TermsModal>().entities())
      ctx.commands.despawn_recursive(e);
    // Comes after the dialog was closed, so a running game stops the request but does not keep the
    // dialog open.
    if (block_login_if_game_running()) continue;
    auto form = ctx.resource_mut<library::LoginFormData>();
    if (!form) continue;
    // In this mode `form_blocked` no longer asks for a password on the e-mail form.
    form->register_mode = true;
    const auto* server = ctx.resource<shell::ServerConfig>();
    net::command::Register command{form.get().email, server ? server->host : std::string(),
                                   server ? server->port : std::uint16_t{0}};
    // A closed queue means the connection task is gone; the request is dropped on purpose.
    if (const auto* client = ctx.resource<net::NetworkClient>())
      (void)client->commands.send(std::move(command));
    form->loading = true;
  }
}

void detect_terms_scrolled_to_end(engine::SystemContext& ctx) {
  // Leaving out checkboxes that already carry `TermsAcceptFlashed` limits the flash to one per
  // checkbox; a new dialog has a new checkbox and can flash again.
  const auto checkboxes =
      ctx.query<>().with<ui::screen::TermsAcceptCheckbox>().without<TermsAcceptFlashed>().entities();
  const auto contents = ctx.query<>().with<ui::screen::TermsScrollContent>().entities();
  if (checkboxes.size() != 1 || contents.size() != 1) return;
  const auto* computed = ctx.world.get<eui::ComputedNode>(contents.front());
  if (!computed) return;
  const float viewport = computed->height * computed->inverse_scale_factor;
  const float content = ui::screen::content_height(ctx.world, contents.front());
  const auto* position = ctx.world.get<eui::ScrollPosition>(contents.front());
  const float offset = position ? position->y : 0.0F;
  // Allows 2 pixels of slack at the end: content of 1000 in a viewport of 400 can scroll to 600,
  // and the flash starts from 598. Content that fits without scrolling gives no flash, nor does a
  // viewport that has no height yet.
  if (viewport <= 0.0F || content <= viewport || offset < content - viewport - 2.0F) return;
  // The first component drives the animation and is removed when it ends; the second stays on as
  // the record that it has run.
  ctx.commands.entity(checkboxes.front()).insert(TermsAcceptFlash{}, TermsAcceptFlashed{});
}

void animate_terms_accept_flash(engine::SystemContext& ctx) {
  const auto* theme = ctx.resource<ui::widgets::UiTheme>();
  const auto* time = ctx.resource<engine::Time>();
  if (!theme) return;
  for (auto [e, flash] : ctx.query<TermsAcceptFlash>()) {
    // The timer moves on each run, and bypassing change detection keeps that from marking the
    // component as changed every time.
    auto& timer = flash.bypass_change_detection().timer;
    timer.tick(time ? time->delta : engine::Nanos(0));
    // The resting colour is the default, so the run in which the timer finishes puts the label
    // back exactly.
    ui::widgets::Color color = theme->text_secondary;
    if (!timer.finished()) {
      const float duration = static_cast<float>(timer.duration().count()) / 1e9F;
      // Half a sine wave: `f` goes from 0 up to 1 at half time and back to 0. With a duration of 2
      // s, 0.5 s gives about 0.71 and 1 s gives the full accent. A zero duration would divide by
      // zero, hence the test.
      const float f = duration > 0.0F ? std::sin(std::numbers::pi_v<float> * timer.elapsed_secs() / duration) : 0.0F;
      const ui::widgets::Color& a = theme->text_secondary;
      const ui::widgets::Color& b = theme->accent;
      // Blends each channel, alpha included, from the resting colour towards the accent: 0.6 and
      // 0.2 at `f` = 0.5 give 0.4.
      color = ui::widgets::Color::rgba(a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f,
                                       a.a + (b.a - a.a) * f);
    }
    const auto children = ctx.world.children(e);
    // Walks over a copy of the child list, so the writes in the loop do not touch what is being
    // iterated. The tick square has no `Text` and is passed over.
    for (Entity child : std::vector<Entity>(children.begin(), children.end()))
      if (ctx.world.has<eui::Text>(child)) ui::screen::set_text_colour_if_changed(ctx.world, child, color);
    // Removed only after the resting colour was written above; removing it earlier would leave the
    // label in a blended colour.
    if (timer.finished()) ctx.commands.entity(e).remove<TermsAcceptFlash>();
  }
}

}  // namespace orvix::launcher::ui::signin
