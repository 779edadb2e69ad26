#include "daemon/ocr/heap_release.h"

namespace quelora {

// The Windows heap gives blocks of about a megabyte and more (every block of the arena) a
// mapping of their own, and unmaps it when they are freed.
void release_free_heap() {}

}  // namespace quelora
