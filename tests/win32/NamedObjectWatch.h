// Records every kernel object that the calling thread creates or opens by name, for as long as
// the watch lives: sections (file mappings), events, mutexes, semaphores, timers and job
// objects, whichever module asks. The system DLLs that create them (kernelbase, kernel32) have
// their import table entries for the native calls pointed at recorders.
//
//   NamedObjectWatch watch;
//   LoadLibraryW(...);
//   EXPECT_TRUE(watch.Names().empty());
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class NamedObjectWatch {
public:
    NamedObjectWatch();
    ~NamedObjectWatch();  // puts every entry back
    NamedObjectWatch(const NamedObjectWatch&) = delete;
    NamedObjectWatch& operator=(const NamedObjectWatch&) = delete;

    // "NtCreateSection \Sessions\1\BaseNamedObjects\Name" and so on, in the order asked.
    std::vector<std::string> Names() const;
    // How many native calls the watch took over; none means it would see nothing.
    size_t Watched() const { return entries_.size(); }

private:
    struct Entry {
        void** slot;
        void* original;
    };
    std::vector<Entry> entries_;
};
