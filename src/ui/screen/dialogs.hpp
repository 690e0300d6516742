// Builders of the three blocking dialogs the sign-in flow opens (penalties, account review,
// maintenance), their shared acknowledgement row, the penalty rows and the localised form of a
// penalty date. The dialogs have no behaviour of their own: the flow's systems dismiss them and
// scroll the penalty list, finding the nodes by their markers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvix/engine/ecs.hpp"
#include "src/base/result.hpp"
#include "src/net/network_types.hpp"
#include "src/ui/screen/node_style.hpp"
#include "src/ui/widgets/theme.hpp"

namespace orvix::launcher::ui::screen {

/// One penalty as the dialog shows it, made by the server connection's penalty formatter:
/// dates as "YYYY-MM-DD HH:MM" (or the translated "penalty-permanent" for no end).
using PenaltyRecord = net::PenaltyRow;

/// Local z-order of the penalty and review dialogs' roots.
inline constexpr int k_block_dialog_z = 100;
/// Local z-order of the maintenance dialog's root, above the other two.
inline constexpr int k_maintenance_dialog_z = 110;

/// The penalty dialog (`PenaltyModal`, a root above the screen): one block per record in the
/// given order, separated by rules, and the acknowledgement chosen by `status`.
void spawn_penalty_dialog(engine::Commands& commands, const ui::widgets::UiTheme& theme,
                          const std::vector<PenaltyRecord>& penalties,
                          const std::optional<std::string>& status);

/// The account-review dialog (`AccountReviewModal`) showing `message` (a key's message follows
/// the language; a server's text stays as it came).
void spawn_review_modal(engine::Commands& commands, const ui::widgets::UiTheme& theme,
                        const style::Shown& message);

/// The maintenance dialog (`MaintenanceLoginModal`) showing `message`, framed in orange.
void spawn_maintenance_modal(engine::Commands& commands, const ui::widgets::UiTheme& theme,
                             const style::Shown& message);

/// Appends the footer row with the `BlockModalDismiss` button labelled with `label_key`'s message.
void spawn_block_modal_dismiss(engine::ChildBuilder& parent, const ui::widgets::UiTheme& theme,
                               std::string_view label_key);

/// Appends one label (bound to `label_key`) and value pair of a penalty block.
void spawn_penalty_row(engine::ChildBuilder& parent, const ui::widgets::UiTheme& theme,
                       std::string_view label_key, const style::Shown& value);

/// The arguments of "penalty-date-format" for a "YYYY-MM-DD HH:MM" text (parts passed as the
/// texts they are, no number parsed); none for any other text.
std::optional<base::Args> penalty_date_args(std::string_view text);

/// "YYYY-MM-DD HH:MM" through "penalty-date-format" in the current language; any other text,
/// "penalty-permanent"'s translation included, unchanged.
std::string format_penalty_date(std::string_view text);

/// The message key of a penalty category code; none for codes without one (shown as they are).
std::optional<std::string_view> penalty_category_key(std::string_view code);

/// The message key of the acknowledgement line for an account status code.
std::string_view penalty_ack_key(const std::optional<std::string>& status);

}  // namespace orvix::launcher::ui::screen
