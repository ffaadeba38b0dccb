// The writer thread of the places store: it takes queued changes in order, one at a time.
#include "profile/places_writer.h"

#include <filesystem>
#include <system_error>

namespace lanyou::profile {

// The reader opens first and creates any missing tables, before the writer's thread opens its own
// connection. A failure to open it leaves the constructor as an exception.
PlacesStore::PlacesStore(PlacesLocation location, Log log)
    : location_(std::move(location)), log_(std::move(log)), reader_(location_), writer_([this] { run_writes(); }) {}

PlacesStore::~PlacesStore() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_one();
  // The writer empties the queue before it ends, so the temporary folder is removed only after the
  // last write.
  writer_.join();
  if (location_.temporary) {
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::path(location_.uri).parent_path(), error);
  }
}

void PlacesStore::write(Change change) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(change));
  }
  queued_.notify_one();
}

void PlacesStore::flush() {
  std::unique_lock lock(mutex_);
  drained_.wait(lock, [this] { return queue_.empty() && !writing_; });
}

void PlacesStore::run_writes() {
  std::optional<Places> places;
  try {
    places.emplace(location_);
  } catch (const DatabaseError& error) {
    if (log_) log_(std::string("places: the writer cannot open the database: ") + error.what());
  }
  std::unique_lock lock(mutex_);
  for (;;) {
    queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    // Reached with an empty queue only when stopping; queued changes therefore still run after
    // stopping_ is set.
    if (queue_.empty()) break;
    Change change = std::move(queue_.front());
    queue_.pop_front();
    // The change has already left the queue, so this flag is what keeps flush waiting until it has
    // run.
    writing_ = true;
    lock.unlock();
    try {
      // Without a database the change is dropped, but the queue still drains and flush still
      // returns.
      if (places) change(*places);
    } catch (const DatabaseError& error) {
      if (log_) log_(std::string("places: a write failed: ") + error.what());
    }
    lock.lock();
    writing_ = false;
    if (queue_.empty()) drained_.notify_all();
  }
  drained_.notify_all();
}

}  // namespace lanyou::profile
