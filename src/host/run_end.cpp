/*
 * Keeps the list of enlisted finishers and, when a run ends early, calls them newest first before
 * RunEnded is thrown, so that unwinding starts only after they have run. While that pass lasts, a
 * flag turns actOnSignals into a no-op, so a finisher that reaches it cannot start a second
 * ending.
 */
#include "host/run_end.hpp"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/message.hpp"
#include "host/signals.hpp"
#include "host/system_error.hpp"

namespace samdsk::run_end {
namespace {

std::vector<Finisher*>& finishers() {
  static std::vector<Finisher*> enlisted;
  return enlisted;
}

bool finishing = false;

void finishEverything() {
  finishing = true;
  // A finisher dismisses itself as it finishes: work on a copy.
  const std::vector<Finisher*> enlisted = finishers();
  for (auto it = enlisted.rbegin(); it != enlisted.rend(); ++it) (*it)->finishEarly();
  finishers().clear();
  finishing = false;
}

}  // namespace

void enlist(Finisher& finisher) {
  finishers().push_back(&finisher);
}

void dismiss(Finisher& finisher) {
  // Erases by address, so dismissing a finisher that is not enlisted changes nothing.
  std::erase(finishers(), &finisher);
}

void actOnSignals() {
  if (finishing) return;
  if (const int signal = signals::terminationRequested(); signal != 0) endBySignal(signal);
}

void endBySignal(int signal) {
  finishEverything();
  throw RunEnded::bySignal(signal);
}

void endByUnwritableTranscript(int errorNumber) {
  finishEverything();
  throw RunEnded::byFailure(exit_status::kCannotWriteOutput,
                            message("cannot write the transcript", systemReason(errorNumber)));
}

int conclude(const RunEnded& ended) noexcept {
  // The message goes out first, because the raise below normally does not return.
  if (!ended.message().empty()) std::fputs(ended.message().c_str(), stderr);
  if (ended.signal() != 0) signals::raiseWithDefaultAction(ended.signal());
  return ended.status();
}

}  // namespace samdsk::run_end
