// The components of the sign-in area and the launcher screen: the sign-in buttons' action, the
// markers by which the flow's and the screen's systems find their nodes, and the keyboard-focus
// mark. Owns these types only; the builders and systems that place and read them live beside.
#pragma once

#include <cstdint>
#include <string>

#include "src/packages/game_id.hpp"

namespace orvix::launcher::ui::screen {

/// What a sign-in button does when pressed (one byte; the values are fixed).
enum class LoginAction : std::uint8_t {
  SubmitForm = 0,
  SubmitCode = 1,
  Back = 2,
  UseSavedSession = 3,
  SwitchAccount = 4,
  AcceptTerms = 5,
  CancelTerms = 6,
  SubmitNewPassword = 7,
  SubmitPasswordReset = 8,
};

// --- the sign-in area ---
/// Node whose children are the current sign-in form; exists only while a form is shown.
struct FormContainer {};
/// The sidebar's scrolling node: its child is a form container, the quick-access block or the
/// account panel.
struct SidebarContentWrapper {};
/// The title bar's back arrow (carries `LoginAction::Back`; hidden unless a form needs it).
struct BackButton {};
struct QuickAccessButton {};
struct QuickAccessNickname {};
struct SwitchAccountLink {};
struct SwitchAccountUnderline {};
/// The signed-in panel of the sidebar.
struct AccountPanel {};
struct AuthFormTitle {};
struct AuthModeLink {};
struct AuthModeLinkText {};
struct AuthModeUnderline {};
struct EmailInput {};
struct PasswordInput {};
struct PasswordConfirmInput {};
/// On a password field: the message key of its placeholder, which differs between the forms that
/// share the `PasswordInput` marker; the sign-in flow keeps the placeholder in the language.
struct PlaceholderKey {
  std::string key;
};
struct PasswordFieldGroup {};
struct KeepLoginCheckbox {};
struct ForgotPasswordLink {};
/// The label of a submit button.
struct SubmitButtonText {};
/// One of the first three code cells; holds the cell's index, 0 to 2.
struct CodeInputFirst {
  std::uint32_t index = 0;
  friend bool operator==(const CodeInputFirst&, const CodeInputFirst&) = default;
};
/// One of the last three code cells; holds the cell's index, 0 to 2.
struct CodeInputSecond {
  std::uint32_t index = 0;
  friend bool operator==(const CodeInputSecond&, const CodeInputSecond&) = default;
};
struct CodeDigitText {};
struct CodeDigitCursor {};
struct CodeTimerMarker {};
struct ResendCodeLink {};
struct ResendCodeText {};
struct ValidationTooltip {};
struct TermsModal {};
struct TermsScrollContent {};
struct TermsScrollbarTrack {};
struct TermsScrollbarThumb {};
struct TermsBody {};
struct TermsBodyFilled {};
struct TermsAcceptSlot {};
struct TermsAcceptCheckbox {};
struct TermsRegisterButton {};
struct TermsCancelButton {};
struct PenaltyModal {};
struct PenaltyScrollContent {};
struct PenaltyScrollbarTrack {};
struct PenaltyScrollbarThumb {};
struct AccountReviewModal {};
struct MaintenanceLoginModal {};
struct BlockModalDismiss {};
/// The background area, which shows the background picture.
struct BackgroundImageContainer {};

// --- the launcher screen ---
/// The screen's root node; removing it removes the whole screen.
struct LoginScreen {};
/// A game tab (the node also carries the game's `GameId`).
struct BackgroundTabButton {};
/// A slanted end image of the game tab or of the action button, tinted like its button.
struct TabDiagonalPiece {};
struct GamePanel {};
struct GameStatusChip {};
struct GameStatusText {};
struct GameProgressTrack {};
struct GameProgressFill {};
struct GameActionButton {};
struct GameActionText {};
struct GameActionTooltip {};
struct GameActionTooltipText {};
struct BundleVersionChip {};
struct BundleVersionLabel {};
/// The title bar's drag surface.
struct TitleBarDragArea {};
struct MinimizeButton {};
struct CloseButton {};
/// The title bar's globe button, which opens the language picker.
struct LanguageButton {};
/// The logo block of the sidebar, a link to the maker's web site.
struct SiteLogoLink {};
struct SidebarScrollbarTrack {};
struct SidebarScrollbarThumb {};
/// The language picker's root; the picker is open exactly while one exists.
struct LanguagePickerModal {};
/// The close prompt's root; at most one exists.
struct ClosePromptModal {};

/// The button that holds keyboard focus. Always added together with its outline
/// (`keyboard_focus_outline`, modal_root.hpp) and removed together with it.
struct KeyboardFocus {};

/// The game whose tab is selected (resource, inserted when the screen is built).
struct ActiveGameTab {
  packages::GameId game = packages::GameId::Vantorel;
  friend bool operator==(const ActiveGameTab&, const ActiveGameTab&) = default;
};

}  // namespace orvix::launcher::ui::screen
