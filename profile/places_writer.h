// The places database as the browser uses it: reads at once on the calling thread, writes queued
// to a thread of their own, so the window never waits for the disk. Start at PlacesStore.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "profile/places.h"

namespace lanyou::profile {

class PlacesStore {
 public:
  using Change = std::function<void(Places&)>;
  using Log = std::function<void(const std::string& line)>;

  // Opens a reading connection here and a writing one on the writer's thread. `log` hears of
  // writes that failed (the database is never left half-written: each change is a statement or
  // a transaction of its own).
  explicit PlacesStore(PlacesLocation location, Log log = {});
  // Runs every queued write, then stops; removes a temporary database.
  ~PlacesStore();
  PlacesStore(const PlacesStore&) = delete;
  PlacesStore& operator=(const PlacesStore&) = delete;

  // For reading from the thread that made the store. Writes that are still queued are not seen.
  const Places& read() const { return reader_; }
  // Queues a change; changes run one after the other in the order they were queued.
  void write(Change change);
  // Waits until every change queued so far has run.
  void flush();
  const PlacesLocation& location() const { return location_; }

 private:
  void run_writes();

  PlacesLocation location_;
  Log log_;
  Places reader_;
  std::mutex mutex_;
  std::condition_variable queued_;
  std::condition_variable drained_;
  std::deque<Change> queue_;
  bool writing_ = false;
  bool stopping_ = false;
  // Last: the thread starts once everything it uses exists.
  std::thread writer_;
};

}  // namespace lanyou::profile
