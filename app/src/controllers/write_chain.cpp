#include "controllers/write_chain.h"

#include <qcoro/qcorofuture.h>

#include <QtConcurrent/QtConcurrentRun>
#include <exception>

QCoro::Task<void> runOffLoop(std::function<void()> work) {
  auto run = [work = std::move(work)]() -> std::exception_ptr {
    try {
      work();
    } catch (...) {
      return std::current_exception();
    }
    return nullptr;
  };
  const std::exception_ptr failure = co_await QtConcurrent::run(std::move(run));
  if (failure) {
    std::rethrow_exception(failure);
  }
}

namespace {

QCoro::Task<void> runAfter(std::shared_ptr<Completion<bool>> previous, std::shared_ptr<Completion<bool>> mine,
                           std::function<void()> write) {
  if (previous) {
    co_await previous->wait();
  }
  std::exception_ptr failure;
  try {
    co_await runOffLoop(std::move(write));
  } catch (...) {
    failure = std::current_exception();
  }
  mine->complete(true);  // the next write goes on whatever this one gave
  if (failure) {
    std::rethrow_exception(failure);
  }
}

}  // namespace

QCoro::Task<void> WriteChain::enqueue(std::function<void()> write) {
  auto mine = std::make_shared<Completion<bool>>();
  auto previous = std::exchange(_tail, mine);
  return runAfter(std::move(previous), std::move(mine), std::move(write));
}
