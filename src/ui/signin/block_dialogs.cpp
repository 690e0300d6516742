/*
 * Opens the review or penalty dialog for a waiting ban notice and closes the blocking dialogs
 * again; the notice's resource marks that one is still to be shown, and removing it keeps the
 * dialog from opening again.
 */
#include "src/ui/signin/block_dialogs.hpp"

#include <vector>

#include "orvix/engine/ui/components.hpp"
#include "src/locale/locale.hpp"
#include "src/library/pending_ban_modal.hpp"
#include "src/net/answers.hpp"
#include "src/ui/screen/components.hpp"
#include "src/library/resources.hpp"
#include "src/ui/screen/dialogs.hpp"
#include "src/ui/screen/node_writes.hpp"

namespace orvix::launcher::ui::signin {

namespace eui = engine::ui;
using engine::Entity;

void show_pending_ban_modal(engine::SystemContext& ctx) {
  const auto* pending = ctx.resource<library::PendingBanModal>();
  const auto* theme = ctx.resource<ui::widgets::UiTheme>();
  // Without the theme the notice stays in place, so a later update can still show it.
  if (!pending || !theme) return;
  const auto& notice = pending->notice;
  if (notice.status == "A") {
    ui::screen::spawn_review_modal(ctx.commands, *theme, ui::screen::style::Shown::key("review-message"));
  } else {
    // The notice holds its dates as Unix seconds; the dialog takes rows with the dates already
    // formatted.
    std::vector<net::PenaltyRow> records;
    records.reserve(notice.penalties.size());
    for (const auto& p : notice.penalties)
      records.push_back(net::format_penalty_dates(p.category, p.reason, p.evidence, p.created_at_unix_s,
                                                  p.ban_until_unix_s));
    ui::screen::spawn_penalty_dialog(ctx.commands, *theme, records,
                                     std::optional<std::string>(notice.status));
  }
  // Shown once: the notice goes with this frame's commands.
  ctx.commands.remove_resource<library::PendingBanModal>();
}

void handle_block_modal_dismiss(engine::SystemContext& ctx) {
  bool pressed = false;
  // The `changed` filter makes a button held down count once, at the moment it is pressed.
  for (auto [e, interaction] :
       ctx.query<const eui::Interaction>().with<ui::screen::BlockModalDismiss>().changed<eui::Interaction>())
    pressed = pressed || ui::screen::is_pressed(interaction);
  if (!pressed) return;
  // The press does not tell which dialog it came from, so each of the three kinds is searched and
  // removed with its children.
  for (Entity e : ctx.query<>().with<ui::screen::AccountReviewModal>().entities())
    ctx.commands.despawn_recursive(e);
  for (Entity e : ctx.query<>().with<ui::screen::PenaltyModal>().entities())
    ctx.commands.despawn_recursive(e);
  for (Entity e : ctx.query<>().with<ui::screen::MaintenanceLoginModal>().entities())
    ctx.commands.despawn_recursive(e);
}

}  // namespace orvix::launcher::ui::signin
