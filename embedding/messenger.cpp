/*
 * Connects the host end and the application end of one pair through a shared State. An End's send
 * posts a task that, on a later event-loop turn, hands the message to the opposite side's handler
 * for the channel, and replies come back through the same task queue, each wrapped to answer at
 * most once. Messages for an application channel without a handler are kept in order until one is
 * set. Every queued task holds only a weak reference, so once the pair is destroyed nothing in
 * flight runs.
 */
#include "embedding/messenger.h"

#include <deque>
#include <functional>
#include <map>
#include <utility>

#include "embedding/task_queue.h"

namespace embedding {

namespace {

// Indexes handlers: host handlers are in slot 0, application handlers in slot 1.
enum Side { kHost = 0, kApp = 1 };

struct Envelope {
  QByteArray message;
  BinaryReply reply;
};

}  // namespace

struct MessengerPair::State : std::enable_shared_from_this<State> {
  class End : public BinaryMessenger {
   public:
    End(State& state, Side side) : state_(state), side_(side) {}

    void send(const std::string& channel, const QByteArray& message, BinaryReply reply) override {
      // A message always crosses to the opposite end; a side never receives what it sent itself.
      Side to = side_ == kHost ? kApp : kHost;
      state_.post(
          [&state = state_, to, channel, envelope = Envelope{message, std::move(reply)}]() mutable {
            state.deliver(to, channel, std::move(envelope));
          });
    }

    void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) override {
      state_.setHandler(side_, channel, std::move(handler));
    }

   private:
    State& state_;
    Side side_;
  };

  // Answers at most once, always later on the event loop; a reply dropped
  // unanswered while the pair lives answers empty, so no sender waits forever.
  struct ReplyState {
    // Weak, so a reply that is still held does not keep the pair alive; after the pair is gone,
    // answering does nothing.
    std::weak_ptr<State> state;
    BinaryReply reply;
    bool answered = false;

    void answer(const QByteArray& bytes) {
      if (answered) return;
      answered = true;
      auto s = state.lock();
      if (s && reply) s->post([reply = std::move(reply), bytes] { reply(bytes); });
    }
    // Runs when the last copy of the lambda from replyFor goes, so a handler that drops its reply
    // still answers empty.
    ~ReplyState() { answer(QByteArray()); }
  };

  End hostEnd{*this, kHost};
  End appEnd{*this, kApp};
  std::map<std::string, BinaryMessageHandler, std::less<>> handlers[2];
  // Messages for application channels that have no handler yet, in order.
  std::map<std::string, std::deque<Envelope>, std::less<>> kept;

  // Everything in flight is a task that does nothing once the state is gone.
  template <class F>
  void post(F&& f) {
    postTask([alive = weak_from_this(), f = std::forward<F>(f)]() mutable {
      if (!alive.expired()) f();
    });
  }

  BinaryReply replyFor(BinaryReply senderReply) {
    // The handler always gets a callable reply, so it can answer unconditionally even for a
    // message sent without one.
    if (!senderReply) return [](const QByteArray&) {};
    auto r = std::make_shared<ReplyState>();
    r->state = weak_from_this();
    r->reply = std::move(senderReply);
    return [r](const QByteArray& bytes) { r->answer(bytes); };
  }

  // Must not touch `this` after the handler ran: the handler may destroy the pair.
  void deliver(Side to, const std::string& channel, Envelope envelope) {
    if (to == kApp) {
      auto k = kept.find(channel);
      // While older messages are kept for this channel, a new one queues behind them even if a
      // handler now exists, so order holds until deliverKept drains them.
      if (k != kept.end() && !k->second.empty()) {
        k->second.push_back(std::move(envelope));
        return;
      }
    }
    auto h = handlers[to].find(channel);
    if (h == handlers[to].end()) {
      if (to == kApp) {
        kept[channel].push_back(std::move(envelope));
      } else {
        // A host channel without a handler is answered empty, which still reaches the sender on a
        // later turn.
        replyFor(std::move(envelope.reply))(QByteArray());
      }
      return;
    }
    // Copied out of the map because the handler may replace or remove its own entry while it runs.
    BinaryMessageHandler handler = h->second;  // it may replace itself
    handler(envelope.message, replyFor(std::move(envelope.reply)));
  }

  void deliverKept(const std::string& channel) {
    std::weak_ptr<State> alive = weak_from_this();
    // Each pass looks up both maps again: the previous handler may have removed itself, set
    // another or queued more.
    for (;;) {
      auto k = kept.find(channel);
      auto h = handlers[kApp].find(channel);
      if (k == kept.end() || h == handlers[kApp].end()) return;
      if (k->second.empty()) {
        kept.erase(k);
        return;
      }
      Envelope envelope = std::move(k->second.front());
      k->second.pop_front();
      BinaryMessageHandler handler = h->second;
      handler(envelope.message, replyFor(std::move(envelope.reply)));
      // The handler may have destroyed the pair; checking the weak pointer is the only thing done
      // before leaving.
      if (alive.expired()) return;
    }
  }

  void setHandler(Side side, const std::string& channel, BinaryMessageHandler handler) {
    if (!handler) {
      handlers[side].erase(channel);
      return;
    }
    handlers[side].insert_or_assign(channel, std::move(handler));
    if (side == kApp && kept.count(channel)) {
      // Delivery is posted, never run inside setMessageHandler; post drops the task if the state
      // is gone before it runs.
      post([this, channel] { deliverKept(channel); });
    }
  }
};

MessengerPair::MessengerPair() : state_(std::make_shared<State>()) {}

MessengerPair::~MessengerPair() = default;

BinaryMessenger& MessengerPair::host() { return state_->hostEnd; }

BinaryMessenger& MessengerPair::app() { return state_->appEnd; }

}  // namespace embedding
