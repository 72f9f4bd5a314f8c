#include "base/Dictionary.h"

#include "base/Exception.h"

#include <new>

namespace Veltrane {

namespace DictionaryDetail {

void ThrowDuplicateKey() { throw ArgumentException("An item with the same key has already been added."); }

void ThrowKeyNotFound() { throw ArgumentException("The given key was not present in the dictionary."); }

void ThrowTooLarge() { throw std::bad_alloc(); }

}  // namespace DictionaryDetail

}  // namespace Veltrane
