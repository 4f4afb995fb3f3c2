/*
 * Holds the one accept-or-decline decision for an incoming offer and whether its transfer still
 * occupies the receiver. The controller calls accept or decline; TransferCore, a friend, marks the
 * sender's waits and silences and lets the session go.
 */
#include "services/transfer/incoming_transfer_session.h"

#include <nlohmann/json.hpp>

#include "shared/errors.h"

IncomingTransferSession::IncomingTransferSession(IncomingOfferDetails details,
                                                 std::shared_ptr<transfer_detail::FramedConnection> connection,
                                                 transfer_detail::FrameStream frames, Json offer)
    : _details(std::move(details)),
      _connection(std::move(connection)),
      _frames(std::move(frames)),
      _offer(std::make_unique<Json>(std::move(offer))) {}

IncomingTransferSession::~IncomingTransferSession() = default;

bool IncomingTransferSession::accept() {
  // complete gives false when the decision was already made, so a late accept leaves _receiving
  // unchanged.
  if (!_decision.complete(true)) {
    return false;
  }
  _receiving = true;
  return true;
}

bool IncomingTransferSession::isReceiving() const {
  // With _silentAfter set, for example 30 s after a wait began, this turns false once that moment
  // passes and true again when _senderSent clears it.
  return _receiving && (!_silentAfter || std::chrono::steady_clock::now() < *_silentAfter);
}

void IncomingTransferSession::_awaitSender(std::chrono::milliseconds allowance) {
  _silentAfter = std::chrono::steady_clock::now() + allowance;
}

QString IncomingTransferSession::transferId() const {
  const auto it = _offer->find("transferId");
  if (it == _offer->end() || !it->is_string()) {
    throw FormatError(QStringLiteral("The offer has no transfer ID."));
  }
  return QString::fromStdString(it->get_ref<const std::string&>());
}
