// Answers a request whose work finishes later, off the dispatcher's turn.
#pragma once

#include <exception>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "base/host_log.h"
#include "embedding/method_channel.h"

// Answers when the work is done, then calls `answered` (which lets calls
// that waited go on), even when the work failed with an exception: an empty
// value answers as a failure. It holds nothing of the handler but what
// `answered` holds; the messenger drops the answer when the engine is gone.
template <class T>
QCoro::Task<> AnswerWhenDone(QCoro::Task<T> work, std::unique_ptr<embedding::MethodResult> result,
                             std::function<void()> answered,
                             std::function<void(embedding::MethodResult&, const T&)> reply) {
  T value{};
  try {
    value = co_await std::move(work);
  } catch (const std::exception& error) {
    LogPassedOver("a request's work", error);
    value = T{};
  }
  reply(*result, value);
  answered();
}
