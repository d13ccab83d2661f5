#pragma once

#include "store/db/mem_table.h"

#include <memory>

namespace velora {

// The in-memory record sets of the data module. Each numbers its rows in
// `Lsh` (index "PKey"); the second index, where there is one, is "PrimaryKey".
// Neither index is unique.

// Persons read from a terminal.
std::unique_ptr<MemTable> createMemUser();
// The real-time record grid.
std::unique_ptr<MemTable> createMemRecord();
// Short messages read from a terminal.
std::unique_ptr<MemTable> createMemMessage();
// Attendance photos listed on a terminal.
std::unique_ptr<MemTable> createMemAttPic();

} // namespace velora
