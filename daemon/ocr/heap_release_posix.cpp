#include "daemon/ocr/heap_release.h"

#include <malloc.h>

namespace quelora {

// glibc keeps freed blocks of up to its (rising) mapping threshold in the heap, resident.
void release_free_heap() { malloc_trim(0); }

}  // namespace quelora
