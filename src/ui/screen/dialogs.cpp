/*
 * Builds the node trees of the three blocking dialogs: a shared frame with header and
 * acknowledgement footer, and a body passed in as a function. Each public spawner fills a `Frame`
 * and hands it to `spawn_dialog` with its marker and z-order; the marker on the root and those on
 * the inner nodes are how other systems find them later. Texts travel as message keys where one
 * exists, so that they can follow the language, and as plain strings otherwise. The penalty
 * helpers turn raw codes and dates into such texts, falling back to the raw text when it is not
 * recognised.
 */
#include "src/ui/screen/dialogs.hpp"

#include <array>
#include <functional>
#include <utility>

#include "src/locale/locale.hpp"
#include "src/locale/locale_plugin.hpp"
#include "src/ui/screen/components.hpp"
#include "src/ui/screen/modal_root.hpp"
#include "src/ui/screen/node_style.hpp"
#include "src/ui/widgets/components.hpp"

namespace orvix::launcher::ui::screen {

namespace eui = engine::ui;
using engine::ChildBuilder;

namespace {

/// The maintenance dialog's frame and title colours.
constexpr ui::widgets::Color k_maintenance_border = ui::widgets::Color::rgba(0.7F, 0.3F, 0.1F, 1.0F);
constexpr ui::widgets::Color k_maintenance_title = ui::widgets::Color::rgba(0.9F, 0.5F, 0.1F, 1.0F);
/// The penalty list's scrollbar.
constexpr ui::widgets::Color k_track_color = ui::widgets::Color::rgba(1.0F, 1.0F, 1.0F, 0.1F);
constexpr ui::widgets::Color k_thumb_color = ui::widgets::Color::rgba(1.0F, 1.0F, 1.0F, 0.35F);

/// What differs between the three dialogs' frames.
struct Frame {
  // Logical pixels. The spawners fill this struct by position, so the order of the members must
  // match their initialisers.
  float width = 0.0F;
  /// Automatic when absent.
  std::optional<float> height;
  // Pixels on all four sides; the maintenance dialog uses 2, the other two use 1.
  float border = 1.0F;
  ui::widgets::Color border_color;
  // A view, not a copy: the text it points to must live until the header has been built. The
  // spawners pass literals.
  std::string_view title_key;
  ui::widgets::Color title_color;
};

/// Spawns root, box and header, then `body` into the box, then the footer with `ack`.
template <class Marker>
void spawn_dialog(engine::Commands& commands, const ui::widgets::UiTheme& theme, Marker marker, int z,
                  const Frame& frame, const std::function<void(ChildBuilder&)>& body,
                  std::string_view ack_key) {
  // Children are laid out in a column in the order they are spawned, so header, body and footer
  // must stay in that order below. When `height` is absent the box grows with its content; when it
  // is set, whatever does not fit is clipped.
  eui::Node box;
  box.width = eui::Val::px(frame.width);
  if (frame.height) box.height = eui::Val::px(*frame.height);
  box.flex_direction = eui::FlexDirection::Column;
  box.border = eui::Edges::all(frame.border);
  box.overflow = eui::Overflow::clip();

  // The marker goes on the root, not on the box, so removing the marked entity with its
  // descendants takes the whole dialog away. The lambdas capture by reference and rely on the
  // children being built before this call returns.
  spawn_modal_root(commands, theme, z).insert(std::move(marker)).with_children([&](ChildBuilder& root) {
    root.spawn(box, eui::BackgroundColor{theme.surface}, eui::BorderColor{frame.border_color},
               eui::BorderRadius::all(theme.radius))
        .with_children([&](ChildBuilder& b) {
          b.spawn(style::band(theme.space_lg, theme.space_md, false), eui::BorderColor{theme.border})
              .with_children([&](ChildBuilder& header) {
                style::bound_label(header, eui::Node{}, frame.title_key, theme.font_semibold, theme.font_lg,
                                   frame.title_color);
              });
          // The body adds its own nodes straight into the box and has to bring its own padding, as
          // the box sets none.
          body(b);
          spawn_block_modal_dismiss(b, theme, ack_key);
        });
  });
}

/// The review and maintenance dialogs' body: one message text.
std::function<void(ChildBuilder&)> message_body(const ui::widgets::UiTheme& theme,
                                                const style::Shown& message) {
  // The function holds references to `theme` and `message`, not copies, so it has to be run while
  // both are still alive. The spawners pass it directly to `spawn_dialog`, which calls it before
  // returning.
  return [&theme, &message](ChildBuilder& box) {
    eui::Node body = style::full_width_column();
    body.padding = eui::Edges::all(theme.space_lg);
    body.row_gap = theme.space_md;
    box.spawn(body).with_children([&](ChildBuilder& b) {
      style::shown_text(b, eui::Node{}, message, theme.font_regular, theme.font_md, theme.text_secondary);
    });
  };
}

/// The rows carry the end of a permanent penalty as "penalty-permanent" translated when they were
/// made; recognised in any language, it is bound to its key like the rest of the dialog.
bool is_permanent_text(std::string_view text) {
  // Every language is tried because the row may have been made before the user switched: a text
  // translated in one language would not match the current one. The comparison is exact, so a
  // changed translation or added spaces would no longer match.
  for (const locale::Language language : locale::k_languages)
    if (text == locale::translate_in(language, "penalty-permanent")) return true;
  return false;
}

/// A date of the rows bound to "penalty-date-format"; texts that are no date are shown as they
/// are, the permanent end bound to its key.
style::Shown shown_penalty_date(std::string_view text) {
  // The date shape is tried first, then the permanent end. Both give a key that can be translated
  // again on a language change; a plain string is fixed once shown.
  if (auto args = penalty_date_args(text)) return style::Shown::key("penalty-date-format", std::move(*args));
  if (is_permanent_text(text)) return style::Shown::key("penalty-permanent");
  return std::string(text);
}

// Adds one record as a column: a line with the start and end dates side by side, then category,
// reason and, if there is any, evidence.
void spawn_penalty_block(ChildBuilder& list, const ui::widgets::UiTheme& theme, const PenaltyRecord& record) {
  eui::Node block = style::full_width_column();
  block.row_gap = theme.space_sm;
  list.spawn(block).with_children([&](ChildBuilder& b) {
    eui::Node dates;
    dates.width = eui::Val::percent(100.0F);
    dates.column_gap = theme.space_lg;
    b.spawn(dates).with_children([&](ChildBuilder& d) {
      spawn_penalty_row(d, theme, "penalty-date", shown_penalty_date(record.created));
      spawn_penalty_row(d, theme, "penalty-expires", shown_penalty_date(record.until));
    });
    // A code without a key is shown as the raw code, so a category unknown to the table still
    // appears in the dialog.
    const auto category_key = penalty_category_key(record.category);
    spawn_penalty_row(
        b, theme, "penalty-type",
        category_key ? style::Shown::key(std::string(*category_key)) : style::Shown(record.category));
    // Only an absent reason gets the "missing" message; one that is present but empty is shown as
    // it is.
    spawn_penalty_row(
        b, theme, "penalty-reason",
        record.reason ? style::Shown(*record.reason) : style::Shown::key("penalty-reason-missing"));
    // Evidence is optional in the dialog: absent or empty, the row is left out together with its
    // label.
    if (record.evidence && !record.evidence->empty()) {
      spawn_penalty_row(b, theme, "penalty-evidence", *record.evidence);
    }
  });
}

/// Splits at every `separator`; two in a row give an empty piece.
std::vector<std::string_view> split(std::string_view text, char separator) {
  // The pieces are views into `text` and are valid only as long as it is. "2024-05-01" at '-'
  // gives "2024", "05" and "01"; an empty text gives one empty piece, so the result is never
  // empty.
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    pieces.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return pieces;
    // `start` is at most the length of the text, which `substr` accepts: a separator at the very
    // end therefore gives a last, empty piece.
    start = at + 1;
  }
}

}  // namespace

// Looks the code up by exact, case-sensitive match: "Ra" is found, while "ra" and "R" are not. The
// returned view points to a literal and outlives the call. The array's size is written out, so
// adding an entry means raising the count too.
std::optional<std::string_view> penalty_category_key(std::string_view code) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 13> k_keys{{
      {"", "penalty-cat-unspecified"},
      {"G", "penalty-cat-fatphobia"},
      {"H", "penalty-cat-hack"},
      {"N", "penalty-cat-bad-name"},
      {"O", "penalty-cat-offense"},
      {"P", "penalty-cat-prejudice"},
      {"S", "penalty-cat-spam"},
      {"V", "penalty-cat-forbidden-sale"},
      {"X", "penalty-cat-xenophobia"},
      {"Ra", "penalty-cat-racism"},
      {"Se", "penalty-cat-sexism"},
      {"Re", "penalty-cat-religious"},
      {"Fa", "penalty-cat-impersonation"},
  }};
  for (const auto& [c, key] : k_keys) {
    if (c == code) return key;
  }
  return std::nullopt;
}

// An absent status equals neither code and so gets the last key, as does any status not listed
// here.
std::string_view penalty_ack_key(const std::optional<std::string>& status) {
  if (status == "Bp") return "penalty-ack-apology";
  if (status == "B") return "penalty-ack-disciplined";
  return "penalty-ack-new-person";
}

// Checks the shape only: two halves around one space, three date parts, two time parts.
// "2024-05-01 13:45" gives year "2024", month "05", day "01", hour "13", minute "45", leading
// zeros kept. With seconds, "13:45:10", the time has three parts and the result is none. The parts
// are copied into strings, so the result does not depend on `text` afterwards.
std::optional<base::Args> penalty_date_args(std::string_view text) {
  const auto halves = split(text, ' ');
  if (halves.size() != 2) return std::nullopt;
  const auto date = split(halves[0], '-');
  const auto time = split(halves[1], ':');
  if (date.size() != 3 || time.size() != 2) return std::nullopt;
  return base::Args{
      {"year", std::string(date[0])}, {"month", std::string(date[1])},  {"day", std::string(date[2])},
      {"hour", std::string(time[0])}, {"minute", std::string(time[1])},
  };
}

// Gives a finished string in the language of the moment. Text that must follow a later language
// change goes through `shown_penalty_date` instead, which keeps the key.
std::string format_penalty_date(std::string_view text) {
  const auto args = penalty_date_args(text);
  return args ? locale::translate("penalty-date-format", *args) : std::string(text);
}

void spawn_block_modal_dismiss(ChildBuilder& parent, const ui::widgets::UiTheme& theme,
                               std::string_view label_key) {
  eui::Node button = style::centred();
  button.width = eui::Val::percent(100.0F);
  button.height = eui::Val::px(40.0F);
  // A long acknowledgement wraps; centred and kept off the button's rounded ends it still reads
  // as a button label.
  button.padding = eui::Edges::xy(theme.space_md, 0.0F);
  // The text starts empty; its message comes from the `locale::Tr` key spawned beside it.
  eui::Text text = style::text("", theme.font_display, theme.font_sm, theme.text_on_accent);
  text.justify = eui::TextJustify::Center;
  parent.spawn(style::band(theme.space_lg, theme.space_md, true), eui::BorderColor{theme.border})
      .with_children([&](ChildBuilder& row) {
        // `BlockModalDismiss` is the same for all three dialogs; which one is open can be told
        // only from the marker on its root.
        row.spawn(button, BlockModalDismiss{}, widgets::UiButton{}, eui::Interaction{},
                  eui::BackgroundColor{theme.accent}, eui::BorderRadius::all(theme.radius))
            .with_children([&](ChildBuilder& b) {
              b.spawn(eui::Node{}, std::move(text), locale::Tr{std::string(label_key)});
            });
      });
}

void spawn_penalty_row(ChildBuilder& parent, const ui::widgets::UiTheme& theme, std::string_view label_key,
                       const style::Shown& value) {
  // The label is always a key, while the value may be a key or a plain text; `shown_text` takes
  // either.
  eui::Node column = style::full_width_column();
  column.row_gap = theme.space_xs;
  parent.spawn(column).with_children([&](ChildBuilder& c) {
    style::bound_label(c, eui::Node{}, label_key, theme.font_semibold, theme.font_sm, theme.text_muted);
    style::shown_text(c, eui::Node{}, value, theme.font_regular, theme.font_md, theme.text);
  });
}

void spawn_penalty_dialog(engine::Commands& commands, const ui::widgets::UiTheme& theme,
                          const std::vector<PenaltyRecord>& penalties,
                          const std::optional<std::string>& status) {
  // The height is set here, unlike in the other two dialogs, so that a long list scrolls inside
  // the box and the footer stays in view.
  const Frame frame{520.0F, 520.0F, 1.0F, theme.border, "penalty-title", theme.error};
  auto body = [&](ChildBuilder& box) {
    eui::Node node;
    node.width = eui::Val::percent(100.0F);
    // In flex layout an item does not normally shrink below its content. The zero minimum here and
    // on the list lets both become smaller than the penalties, which is what makes the list scroll
    // instead of pushing the footer out.
    node.min_height = eui::Val::px(0.0F);
    node.padding = eui::Edges{theme.space_lg, theme.space_sm, theme.space_md, theme.space_md};
    node.flex_grow = 1.0F;

    eui::Node list;
    list.min_height = eui::Val::px(0.0F);
    list.padding.right = theme.space_sm;
    list.flex_grow = 1.0F;
    list.overflow = eui::Overflow::scroll_y();
    list.flex_direction = eui::FlexDirection::Column;

    eui::Node separator;
    separator.width = eui::Val::percent(100.0F);
    separator.height = eui::Val::px(1.0F);
    // The minimum keeps the rule at 1 px when the list's content is taller than the list and its
    // children are shrunk to fit.
    separator.min_height = eui::Val::px(1.0F);
    separator.margin.top = theme.space_md;
    separator.margin.bottom = theme.space_md;

    eui::Node track;
    track.width = eui::Val::px(6.0F);
    track.height = eui::Val::percent(100.0F);
    track.margin.left = 4.0F;
    // Keeps the track at its 6 px when the list beside it needs the width.
    track.flex_shrink = 0.0F;

    eui::Node thumb;
    // Absolute, so that the thumb can be placed by its top inside the track. The top of 0 and the
    // height of 30 % are starting values, replaced by `update_penalty_scrollbar_thumb`.
    thumb.position = eui::PositionType::Absolute;
    thumb.inset.top = eui::Val::px(0.0F);
    thumb.width = eui::Val::percent(100.0F);
    thumb.height = eui::Val::percent(30.0F);

    box.spawn(node).with_children([&](ChildBuilder& b) {
      b.spawn(list, PenaltyScrollContent{}, eui::ScrollPosition{}).with_children([&](ChildBuilder& l) {
        for (std::size_t i = 0; i < penalties.size(); ++i) {
          // Rules stand between blocks only: three penalties get two, one gets none.
          if (i > 0) l.spawn(separator, eui::BackgroundColor{theme.text_muted});
          spawn_penalty_block(l, theme, penalties[i]);
        }
      });
      b.spawn(track, PenaltyScrollbarTrack{}, eui::Interaction{}, eui::BackgroundColor{k_track_color},
              eui::BorderRadius::all(3.0F))
          .with_children([&](ChildBuilder& t) {
            t.spawn(thumb, PenaltyScrollbarThumb{}, widgets::ScrollbarThumb{}, eui::Interaction{},
                    eui::BackgroundColor{k_thumb_color}, eui::BorderRadius::all(3.0F));
          });
    });
  };
  spawn_dialog(commands, theme, PenaltyModal{}, k_block_dialog_z, frame, body, penalty_ack_key(status));
}

void spawn_review_modal(engine::Commands& commands, const ui::widgets::UiTheme& theme,
                        const style::Shown& message) {
  const Frame frame{420.0F, std::nullopt, 1.0F, theme.border, "review-title", theme.warning};
  spawn_dialog(commands, theme, AccountReviewModal{}, k_block_dialog_z, frame, message_body(theme, message),
               "common-ok");
}

void spawn_maintenance_modal(engine::Commands& commands, const ui::widgets::UiTheme& theme,
                             const style::Shown& message) {
  // The maintenance root has a higher z-order, 110 against 100, so it lies above a penalty or
  // review dialog that is open at the same time, and Tab walks it rather than them.
  const Frame frame{420.0F, std::nullopt, 2.0F, k_maintenance_border, "maintenance-title", k_maintenance_title};
  spawn_dialog(commands, theme, MaintenanceLoginModal{}, k_maintenance_dialog_z, frame,
               message_body(theme, message), "common-ok");
}

}  // namespace orvix::launcher::ui::screen
