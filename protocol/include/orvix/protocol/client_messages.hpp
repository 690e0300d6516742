// Owns the declaration of `ClientMessage`, the client-to-server enumeration of 113 variants, and
// the client-side types its shapes need. No log form exists for any of it: client messages carry
// passwords, codes and tokens and are never written to a log.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "orvix/protocol/device_record.hpp"
#include "orvix/protocol/message_variant.hpp"
#include "orvix/protocol/reflect.hpp"
#include "orvix/protocol/types.hpp"
#include "orvix/secret_string.hpp"

namespace orvix::protocol {

// The shared enumeration fixes only the shapes of the messages the launcher never sends. Their
// enumerations are sized at the top of each range the shapes allow, as the game server decodes
// them, since the packing is the same across the range.

/// An enumeration of three values whose roles belong to the game client.
ORVIX_ENUM(Choice3, V0, V1, V2);
/// An enumeration of "five or six" values, declared with six.
ORVIX_ENUM(Choice6, V0, V1, V2, V3, V4, V5);
/// An enumeration of "seven to sixteen" values, declared with sixteen.
ORVIX_ENUM(Choice16, V0, V1, V2, V3, V4, V5, V6, V7, V8, V9, V10, V11, V12, V13, V14, V15);

/// Four flags sent together (tags 50 and 53).
struct FourFlags {
  bool f1 = false;
  bool f2 = false;
  bool f3 = false;
  bool f4 = false;
  ORVIX_FIELDS(FourFlags, f1, f2, f3, f4);
};

/// The eleven-field record of tag 78.
struct ElevenFieldRecord {
  std::array<std::uint8_t, 16> f1{};
  std::array<std::uint8_t, 16> f2{};
  Choice3 f3{};
  std::string f4;
  std::optional<std::string> f5;
  std::optional<std::string> f6;
  std::optional<std::string> f7;
  std::string f8;
  std::uint32_t f9 = 0;
  std::uint64_t f10 = 0;
  std::string f11;
  ORVIX_FIELDS(ElevenFieldRecord, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11);
};

/// One entry of the list inside the record of tag 95.
struct ChoiceText {
  Choice16 f1{};
  std::string f2;
  ORVIX_FIELDS(ChoiceText, f1, f2);
};

/// The five-field record of tag 95.
struct FiveFieldRecord {
  std::array<std::uint8_t, 16> f1{};
  std::vector<ChoiceText> f2;
  bool f3 = false;
  bool f4 = false;
  bool f5 = false;
  ORVIX_FIELDS(FiveFieldRecord, f1, f2, f3, f4, f5);
};

}  // namespace orvix::protocol

// The variants live in a namespace of their own, beside the server's of the same kind.
namespace orvix::protocol::client {

/// The first frame of every connection: protocol version and client name.
struct Hello {
  std::uint16_t protocol_version = 0;
  std::string client;
  ORVIX_FIELDS(Hello, protocol_version, client);
};

/// Sent by the game client; its role is the game client's.
struct Tag1 {
  std::string f1;
  ORVIX_FIELDS(Tag1, f1);
};

/// Starts a registration (or resends its code).
struct RequestRegistrationCode {
  std::string email;
  ORVIX_FIELDS(RequestRegistrationCode, email);
};

/// Submits the e-mailed sign-in code.
struct VerifyLoginCode {
  std::string email;
  SecretString code;
  bool keep_session = false;
  ORVIX_FIELDS(VerifyLoginCode, email, code, keep_session);
};

/// Submits the e-mailed registration code.
struct VerifyRegistrationCode {
  std::string email;
  SecretString code;
  ORVIX_FIELDS(VerifyRegistrationCode, email, code);
};

/// Resumes a saved session.
struct RefreshSession {
  SecretString refresh_token;
  ORVIX_FIELDS(RefreshSession, refresh_token);
};

/// Sent by the game client; its role is the game client's.
struct Tag6 {
  std::string f1;
  ORVIX_FIELDS(Tag6, f1);
};

/// Ends the session on this connection.
ORVIX_UNIT(SignOut);

/// Sent by the game client; its role is the game client's.
struct Tag8 {
  std::uint64_t f1 = 0;
  ORVIX_FIELDS(Tag8, f1);
};

/// Answers the server's keep-alive with its nonce.
struct PingReply {
  std::uint64_t nonce = 0;
  ORVIX_FIELDS(PingReply, nonce);
};

/// Asks for the next chunk of the background image.
struct LauncherBackgroundRequest {
  std::optional<std::array<std::uint8_t, 32>> sha256;
  std::uint32_t offset = 0;
  ORVIX_FIELDS(LauncherBackgroundRequest, sha256, offset);
};

/// Sent by the game client; its role is the game client's.
ORVIX_UNIT(Tag11);

/// Sent by the game client; its role is the game client's.
struct Tag12 {
  std::optional<std::uint8_t> f1;
  ORVIX_FIELDS(Tag12, f1);
};

/// Sent by the game client; its role is the game client's.
ORVIX_UNIT(Tag13);

/// Sent by the game client; its role is the game client's.
struct Tag14 {
  std::string f1;
  ORVIX_FIELDS(Tag14, f1);
};

/// Sent by the game client; its role is the game client's.
struct Tag15 {
  std::uint32_t f1 = 0;
  ORVIX_FIELDS(Tag15, f1);
};

/// Sent by the game client; its role is the game client's.
ORVIX_UNIT(Tag16);

/// Sent by the game client; its role is the game client's.
ORVIX_UNIT(Tag17);

/// Sent by the game client; its role is the game client's.
struct Tag18 {
  std::optional<std::string> f1;
  bool f2 = false;
  ORVIX_FIELDS(Tag18, f1, f2);
};

/// Sent by the game client; its role is the game client's.
struct Tag19 {
  std::string f1;
  bool f2 = false;
  ORVIX_FIELDS(Tag19, f1, f2);
};

/// Sent by the game client; its role is the game client's.
struct Tag20 {
  std::string f1;
  ORVIX_FIELDS(Tag20, f1);
};

/// Sent by the game client; its role is the game client's.
struct Tag21 {
  std::uint32_t f1 = 0;
  ORVIX_FIELDS(Tag21, f1);
};

/// Sent by the game client; its role is the game client's.
struct Tag22 {
  std::string f1;
  ORVIX_FIELDS(Tag22, f1);
};

/// Sent by the game client; its role is the game client's.
struct Tag23 {
  std::optional<std::string> f1;
  std::optional<std::string> f2;
  ORVIX_FIELDS(Tag23, f1, f2);
};

/// Sent by the game client; its role is the game client's.
struct Tag24 {
  std::uint32_t f1 = 0;
  ORVIX_FIELDS(Tag24, f1);
};

/// Sent by the game client; its role is the game client's.
struct Tag25 {
  std::uint32_t f1 = 0;
  std::string f2;
  ORVIX_FIELDS(Tag25, f1, f2);
};

/// Sent by the game client; its role is the game client's.
struct Tag26 {
  std::uint32_t f1 = 0;
  Choice6 f2{};
  Choice16 f3{};
  std::string f4;
  std::uint32_t f5 = 0;
  ORVIX_FIELDS(Tag26, f1, f2, f3, f4, f5);
};

/// Sent by the game client; its role is the game client's.
struct Tag27 {
  std::uint32_t f1 = 0;
  std::uint32_t f2 = 0;
  std::optional<std::string> f3;
  ORVIX_FIELDS(Tag27, f1, f2, f3);
};

/// Sent by the game client; its role is the game client's.
ORVIX_UNIT(Tag28);

/// Sent by the game client; its role is the game client's.
struct Tag29 {
  std::uint32_t f1 = 0;
  std::optional<std::uint32_t> f2;
  std::optional<std::string> f3;
  ORVIX_FIELDS(Tag29, f1, f2, f3);
};

/// Sent by the game client; its role is the game client's.
struct Tag30 {
  std::uint32_t f1 = 0;
  ORVIX_FIELDS(Tag30, f1);
};

/// Sent by the game client; its role is the game client's.
struct Tag31 {
  std::uint32_t f1 = 0;
  bool f2 = false;
  ORVIX_FIELDS(Tag31, f1, f2);
};

/// Sent by the game client; its role is the game client's.
struct Tag32 {
  std::uint32_t f1 = 0;
  ORVIX_FIELDS(Tag32, f1);
};

/// Sent by the game client; its role is the game client's.
struct Tag33 {
  std::uint32_t f1 = 0;
  ORVIX_FIELDS(Tag33, f1);
};

/// Sent by the game client; its role is the game client's.
struct Tag34 {
  std::uint32_t f1 = 0;
  ORVIX_FIELDS(Tag34, f1);
};

/// Sent by the game client; its role is the game client's.
struct Tag35 {
  std::uint32_t f1 = 0;
  std::string f2;
  std::uint32_t f3 = 0;
  ORVIX_FIELDS(Tag35, f1, f2, f3);
};

/// Sent by the game client; its role is the game client's.
struct Tag36 {
  std::uint64_t f1 = 0;
  ORVIX_FIELDS(Tag36, f1);
};

/// Sent by the game client; its role is the game client's.
struct Tag37 {
  std::uint32_t f1 = 0;
  std::optional<std::uint64_t> f2;
  ORVIX_FIELDS(Tag37, f1, f2);
};

/// Sent by the game client; its role is the game client's.
struct Tag38 {
  std::string f1;
  std::optional<std::string> f2;
  std::uint8_t f3 = 0;
  Choice3 f4{};
  ORVIX_FIELDS(Tag38, f1, f2, f3, f4);
};

/// Sent by the game client; its role is the game client's.
struct Tag39 {
  std::uint16_t f1 = 0;
  std::optional<std::string> f2;
  ORVIX_FIELDS(Tag39, f1, f2);
};

/// Sent by the game client; its role is the game client's.
ORVIX_UNIT(Tag40);

/// Sent by the game client; its role is the game client's.
struct Tag41 {
  std::uint16_t f1 = 0;
  Choice3 f2{};
  ORVIX_FIELDS(Tag41, f1, f2);
};

/// Sent by the game client; its role is the game client's.
ORVIX_UNIT(Tag42);

/// Sent by the game client; its role is the game client's.
struct Tag43 {
  std::uint16_t f1 = 0;
  ORVIX_FIELDS(Tag43, f1);
};

/// Sent by the game client; its role is the game client's.
ORVIX_UNIT(Tag44);

/// Sent by the game client; its role is the game client's.
struct Tag45 {
  std::uint32_t f1 = 0;
  ORVIX_FIELDS(Tag45, f1);
};

/// Sent by the game client; its role is the game client's.
struct Tag46 {
  Choice3 f1{};
  std::optional<std::uint32_t> f2;
  std::uint32_t f3 = 0;
  std::string f4;
  ORVIX_FIELDS(Tag46, f1, f2, f3, f4);
};

/// Sent by the game client; its role is the game client's.
ORVIX_UNIT(Tag47);

/// Sent by the game client; its role is the game client's.
struct Tag48 {
  std::string f1;
  ORVIX_FIELDS(Tag48, f1);
};

/// Sent by the game client; its role is the game client's.
struct Tag49 {
  std::optional<std::string> f1;
  std::optional<std::string> f2;
  std::optional<std::string> f3;
  std::optional<std::string> f4;
  std::optional<std::string> f5;
  ORVIX_FIELDS(Tag49, f1, f2, f3, f4, f5);
};

/// Sent by the game client; its role is the game client's.
struct Tag50 {
  FourFlags f1;
  ORVIX_FIELDS(Tag50, f1);
};

/// Sent by the game client; its role is the game client's.
struct Tag51 {
  std::uint32_t f1 = 0;
  ORVIX_FIELDS(Tag51, f1);
};

/// Sent by the game client; its role is the game client's.
struct Tag52 {
  std::uint32_t f1 = 0;
  std::optional<std::string> f2;
  std::optional<std::string> f3;
  std::optional<std::string> f4;
  std::optional<std::string> f5;
  std::optional<std::string> f6;
  ORVIX_FIELDS(Tag52, f1, f2, f3, f4, f5, f6);
};

/// Sent by the game client; its role is the game client's.
struct Tag53 {
  std::uint32_t f1 = 0;
  FourFlags f2;
  ORVIX_FIELDS(Tag53, f1, f2);
};

/// Sent by the game client; its role is the game client's.
struct Tag54 {
  std::uint32_t f1 = 0;
  std::uint32_t f2 = 0;
  std::uint32_t f3 = 0;
  std::uint32_t f4 = 0;
  ORVIX_FIELDS(Tag54, f1, f2, f3, f4);
};

/// Sent by the game client; its role is the game client's.
struct Tag55 {
  std::optional<std::uint8_t> f1;
  std::optional<bool> f2;
  ORVIX_FIELDS(Tag55, f1, f2);
};

/// Sent by the game client; its role is the game client's.
struct Tag56 {
  std::uint16_t f1 = 0;
  ORVIX_FIELDS(Tag56, f1);
};

/// Sent by the game client; its role is the game client's.
struct Tag57 {
  std::uint16_t f1 = 0;
  Choice3 f2{};
  ORVIX_FIELDS(Tag57, f1, f2);
};

/// The device record, sent before the code, session and registration requests.
struct DeviceReport {
  DeviceRecord device;
  ORVIX_FIELDS(DeviceReport, device);
};

/// Sent by the game client; its role is the game client's.
ORVIX_UNIT(Tag59);

/// Sent by the game client; its role is the game client's.
struct Tag60 {
  std::string f1;
  ORVIX_FIELDS(Tag60, f1);
};

/// Sent by the game client; its role is the game client's.
struct Tag61 {
  std::string f1;
  std::optional<std::string> f2;
  ORVIX_FIELDS(Tag61, f1, f2);
};

/// Sent by the game client; its role is the game client's.
struct Tag62 {
  bool f1 = false;
  ORVIX_FIELDS(Tag62, f1);
};

/// Sent by the game client; its role is the game client's.
struct Tag63 {
  bool f1 = false;
  ORVIX_FIELDS(Tag63, f1);
};

/// Sent by the game client; its role is the game client's.
struct Tag64 {
  bool f1 = false;
  ORVIX_FIELDS(Tag64, f1);
};

/// Sent by the game client; its role is the game client's.
ORVIX_UNIT(Tag65);

/// Sent by the game client; its role is the game client's.
ORVIX_UNIT(Tag66);

/// Sent by the game client; its role is the game client's.
ORVIX_UNIT(Tag67);

/// Sent by the game client; its role is the game client's.
struct Tag68 {
  std::uint32_t f1 = 0;
  ORVIX_FIELDS(Tag68, f1);
};

/// Sent by the game client; its role is the game client's.
struct Tag69 {
  std::uint32_t f1 = 0;
  ORVIX_FIELDS(Tag69, f1);
};

/// Sent by the game client; its role is the game client's.
struct Tag70 {
  std::uint32_t f1 = 0;
  ORVIX_FIELDS(Tag70, f1);
};

/// Sent by the game client; its role is the game client's.
ORVIX_UNIT(Tag71);

/// Sent by the game client; its role is the game client's.
struct Tag72 {
  std::string f1;
  bool f2 = false;
  ORVIX_FIELDS(Tag72, f1, f2);
};

/// Sent by the game client; its role is the game client's.
struct Tag73 {
  std::uint32_t f1 = 0;
  ORVIX_FIELDS(Tag73, f1);
};

/// Sent by the game client; its role is the game client's.
struct Tag74 {
  bool f1 = false;
  ORVIX_FIELDS(Tag74, f1);
};

/// Sent by the game client; its role is the game client's.
struct Tag75 {
  bool f1 = false;
  ORVIX_FIELDS(Tag75, f1);
};

/// Sent by the game client; its role is the game client's.
ORVIX_UNIT(Tag76);

/// Sent by the game client; its role is the game client's.
struct Tag77 {
  bool f1 = false;
  ORVIX_FIELDS(Tag77, f1);
};

/// Sent by the game client; its role is the game client's.
struct Tag78 {
  ElevenFieldRecord f1;
  ORVIX_FIELDS(Tag78, f1);
};

/// Sent by the game client; its role is the game client's.
struct Tag79 {
  std::uint32_t f1 = 0;
  Choice3 f2{};
  bool f3 = false;
  std::uint8_t f4 = 0;
  std::uint16_t f5 = 0;
  bool f6 = false;
  ORVIX_FIELDS(Tag79, f1, f2, f3, f4, f5, f6);
};

/// Sent by the game client; its role is the game client's.
struct Tag80 {
  std::uint32_t f1 = 0;
  ORVIX_FIELDS(Tag80, f1);
};

/// Sent by the game client; its role is the game client's.
struct Tag81 {
  std::uint8_t f1 = 0;
  ORVIX_FIELDS(Tag81, f1);
};

/// Sent by the game client; its role is the game client's.
struct Tag82 {
  std::uint32_t f1 = 0;
  bool f2 = false;
  std::uint8_t f3 = 0;
  ORVIX_FIELDS(Tag82, f1, f2, f3);
};

/// Sent by the game client; its role is the game client's.
struct Tag83 {
  std::uint32_t f1 = 0;
  ORVIX_FIELDS(Tag83, f1);
};

/// Sent by the game client; its role is the game client's.
struct Tag84 {
  std::uint32_t f1 = 0;
  std::uint8_t f2 = 0;
  ORVIX_FIELDS(Tag84, f1, f2);
};

/// Sent by the game client; its role is the game client's.
ORVIX_UNIT(Tag85);

/// Sent by the game client; its role is the game client's.
struct Tag86 {
  std::uint32_t f1 = 0;
  bool f2 = false;
  ORVIX_FIELDS(Tag86, f1, f2);
};

/// Sent by the game client; its role is the game client's.
ORVIX_UNIT(Tag87);

/// Sent by the game client; its role is the game client's.
struct Tag88 {
  std::uint32_t f1 = 0;
  bool f2 = false;
  ORVIX_FIELDS(Tag88, f1, f2);
};

/// Sent by the game client; its role is the game client's.
struct Tag89 {
  // Its enumeration (a uint8 in variant 0, a uint16 in variant 1) has the shape of NoticeTarget.
  NoticeTarget f1;
  std::string f2;
  bool f3 = false;
  ORVIX_FIELDS(Tag89, f1, f2, f3);
};

/// Signs in with e-mail and password.
struct LoginWithPassword {
  std::string email;
  SecretString password;
  ORVIX_FIELDS(LoginWithPassword, email, password);
};

/// Asks for the sign-in code again.
struct ResendLoginCode {
  std::string email;
  ORVIX_FIELDS(ResendLoginCode, email);
};

/// Sets the password of a new account.
struct CompleteRegistration {
  SecretString ticket;
  SecretString password;
  bool keep_session = false;
  ORVIX_FIELDS(CompleteRegistration, ticket, password, keep_session);
};

/// Starts a password reset (or resends its code).
struct RequestPasswordReset {
  std::string email;
  ORVIX_FIELDS(RequestPasswordReset, email);
};

/// Sets a new password with the reset code.
struct CompletePasswordReset {
  std::string email;
  SecretString code;
  SecretString new_password;
  ORVIX_FIELDS(CompletePasswordReset, email, code, new_password);
};

/// Sent by the game client; its role is the game client's.
struct Tag95 {
  FiveFieldRecord f1;
  ORVIX_FIELDS(Tag95, f1);
};

/// Sent by the game client; its role is the game client's.
struct Tag96 {
  std::array<std::uint8_t, 16> f1;
  std::uint16_t f2 = 0;
  std::uint16_t f3 = 0;
  std::string f4;
  ORVIX_FIELDS(Tag96, f1, f2, f3, f4);
};

/// Asks whether the server is in maintenance.
ORVIX_UNIT(ServerStatusQuery);

/// Sent by the game client; its role is the game client's.
struct Tag98 {
  std::optional<bool> f1;
  ORVIX_FIELDS(Tag98, f1);
};

/// Sent by the game client; its role is the game client's.
ORVIX_UNIT(Tag99);

/// Sent by the game client; its role is the game client's.
struct Tag100 {
  std::optional<bool> f1;
  ORVIX_FIELDS(Tag100, f1);
};

/// Sent by the game client; its role is the game client's.
struct Tag101 {
  std::uint32_t f1 = 0;
  bool f2 = false;
  ORVIX_FIELDS(Tag101, f1, f2);
};

/// Sent by the game client; its role is the game client's.
struct Tag102 {
  std::uint32_t f1 = 0;
  ORVIX_FIELDS(Tag102, f1);
};

/// Sent by the game client; its role is the game client's.
struct Tag103 {
  std::uint16_t f1 = 0;
  std::uint16_t f2 = 0;
  std::string f3;
  ORVIX_FIELDS(Tag103, f1, f2, f3);
};

/// Sent by the game client; its role is the game client's.
ORVIX_UNIT(Tag104);

/// Sent by the game client; its role is the game client's.
struct Tag105 {
  std::uint32_t f1 = 0;
  std::uint32_t f2 = 0;
  ORVIX_FIELDS(Tag105, f1, f2);
};

/// Sent by the game client; its role is the game client's.
struct Tag106 {
  std::uint16_t f1 = 0;
  ORVIX_FIELDS(Tag106, f1);
};

/// Sent by the game client; its role is the game client's.
struct Tag107 {
  std::uint16_t f1 = 0;
  bool f2 = false;
  ORVIX_FIELDS(Tag107, f1, f2);
};

/// Sent by the game client; its role is the game client's.
struct Tag108 {
  bool f1 = false;
  ORVIX_FIELDS(Tag108, f1);
};

/// Sent by the game client; its role is the game client's.
struct Tag109 {
  std::uint32_t f1 = 0;
  std::uint16_t f2 = 0;
  ORVIX_FIELDS(Tag109, f1, f2);
};

/// Sent by the game client; its role is the game client's.
ORVIX_UNIT(Tag110);

/// Sent by the game client; its role is the game client's.
struct Tag111 {
  std::uint16_t f1 = 0;
  ORVIX_FIELDS(Tag111, f1);
};

/// Sent by the game client; its role is the game client's.
struct Tag112 {
  std::uint16_t f1 = 0;
  ORVIX_FIELDS(Tag112, f1);
};

}  // namespace orvix::protocol::client

namespace orvix::protocol {

/// Every message a client sends; a variant's tag is its index, which opens the payload.
using ClientMessage = MessageVariant<
    client::Hello, client::Tag1, client::RequestRegistrationCode, client::VerifyLoginCode,
    client::VerifyRegistrationCode, client::RefreshSession, client::Tag6, client::SignOut, client::Tag8,
    client::PingReply, client::LauncherBackgroundRequest, client::Tag11, client::Tag12, client::Tag13,
    client::Tag14, client::Tag15, client::Tag16, client::Tag17, client::Tag18, client::Tag19, client::Tag20,
    client::Tag21, client::Tag22, client::Tag23, client::Tag24, client::Tag25, client::Tag26, client::Tag27,
    client::Tag28, client::Tag29, client::Tag30, client::Tag31, client::Tag32, client::Tag33, client::Tag34,
    client::Tag35, client::Tag36, client::Tag37, client::Tag38, client::Tag39, client::Tag40, client::Tag41,
    client::Tag42, client::Tag43, client::Tag44, client::Tag45, client::Tag46, client::Tag47, client::Tag48,
    client::Tag49, client::Tag50, client::Tag51, client::Tag52, client::Tag53, client::Tag54, client::Tag55,
    client::Tag56, client::Tag57, client::DeviceReport, client::Tag59, client::Tag60, client::Tag61,
    client::Tag62, client::Tag63, client::Tag64, client::Tag65, client::Tag66, client::Tag67, client::Tag68,
    client::Tag69, client::Tag70, client::Tag71, client::Tag72, client::Tag73, client::Tag74, client::Tag75,
    client::Tag76, client::Tag77, client::Tag78, client::Tag79, client::Tag80, client::Tag81, client::Tag82,
    client::Tag83, client::Tag84, client::Tag85, client::Tag86, client::Tag87, client::Tag88, client::Tag89,
    client::LoginWithPassword, client::ResendLoginCode, client::CompleteRegistration,
    client::RequestPasswordReset, client::CompletePasswordReset, client::Tag95, client::Tag96,
    client::ServerStatusQuery, client::Tag98, client::Tag99, client::Tag100, client::Tag101, client::Tag102,
    client::Tag103, client::Tag104, client::Tag105, client::Tag106, client::Tag107, client::Tag108,
    client::Tag109, client::Tag110, client::Tag111, client::Tag112>;

static_assert(std::variant_size_v<ClientMessage> == 113);

}  // namespace orvix::protocol
