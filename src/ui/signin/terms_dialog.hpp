// The terms of service dialog that opens a registration: its tree, the fetch of the terms of use
// and the privacy policy in the interface language on a worker thread, the texts shown as
// numbered sections, the consent checkbox with the "Sign up" look it gives, the two buttons and
// the consent label's one pulse when the texts have been scrolled to their end. Owns these
// systems and the dialog's own markers; its scrolling lives in dialog_scroll.
#pragma once

#include <string>

#include "orvix/engine/ecs.hpp"
#include "src/locale/locale.hpp"
#include "src/net/legal.hpp"
#include "src/ui/screen/log_targets.hpp"
#include "src/ui/widgets/theme.hpp"

namespace orvix::launcher::ui::signin {

/// Seconds the consent label's pulse lasts.
inline constexpr float k_terms_flash_secs = 0.7F;

/// On the consent checkbox while its pulse runs (one 0.7 s timer, once).
struct TermsAcceptFlash {
  engine::Timer timer = engine::Timer::from_seconds(k_terms_flash_secs, engine::TimerMode::Once);
};
/// On the consent checkbox once it has pulsed: a dialog pulses once.
struct TermsAcceptFlashed {};

/// The code the service is asked for: the language's tag in ASCII lower case ("pt-br").
std::string legal_language_code(locale::Language language);

/// Spawns the dialog over the whole window as a modal root (nothing below takes the pointer or
/// the keys), with the loading label in its body.
void spawn_terms_dialog(engine::Commands& commands, const ui::widgets::UiTheme& theme);

/// One document's nodes: its title, then per section (numbered from 1) a spacer, the number with
/// the heading and one text per paragraph. Plain texts: they keep the language fetched.
void spawn_legal_text_nodes(engine::ChildBuilder& parent, const ui::widgets::UiTheme& theme,
                            const net::LegalDocument& document);

/// Update: a newly opened dialog starts a fetch unless the stored documents are in the current
/// language. A fetch that cannot start is reported as a failed one.
void start_terms_fetch(engine::SystemContext& ctx);
/// Update, after `start_terms_fetch`: takes the fetch's result and fills or fails the dialog.
void show_legal_texts(engine::SystemContext& ctx);
/// Update: "Sign up" takes the accent while the consent box is ticked.
void handle_terms_checkbox(engine::SystemContext& ctx);
/// Update: "Cancel" closes the dialog; "Sign up" with the box ticked closes it and registers.
void handle_terms_buttons(engine::SystemContext& ctx);
/// Update: scrolling to within 2 px of the end starts the consent label's pulse, once.
void detect_terms_scrolled_to_end(engine::SystemContext& ctx);
/// Update: the pulse from the secondary text colour to the accent and back.
void animate_terms_accept_flash(engine::SystemContext& ctx);

}  // namespace orvix::launcher::ui::signin
