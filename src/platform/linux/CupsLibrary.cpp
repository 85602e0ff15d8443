#include "platform/linux/CupsLibrary.h"

#include <dlfcn.h>

#include <mutex>

namespace veldran::platform {

namespace {

// The shared object's name of libcups 2, the one whose functions the header declares.
constexpr const char* libraryFile = "libcups.so.2";

template <typename Function>
bool lookUp(void* handle, const char* name, Function& function) {
  void* symbol = dlsym(handle, name);
  if (symbol == nullptr) return false;
  // dlsym hands every function out as a data pointer; POSIX guarantees the conversion back.
  function = reinterpret_cast<Function>(symbol);
  return true;
}

}  // namespace

std::optional<CupsLibrary> loadCupsLibrary(const char* file) {
  // RTLD_LOCAL: the library's names serve the echo only, not libraries loaded after it.
  void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return std::nullopt;
  CupsLibrary library;
  bool complete = true;
#define VELDRAN_CUPS_BIND(name) complete = lookUp(handle, #name, library.name) && complete;
  VELDRAN_CUPS_FUNCTIONS(VELDRAN_CUPS_BIND)
#undef VELDRAN_CUPS_BIND
  if (!complete) {
    // Nothing of it was called yet, so nothing can be open on it.
    dlclose(handle);
    return std::nullopt;
  }
  return library;  // the handle is never closed
}

const CupsLibrary* cupsLibrary() {
  static std::once_flag loaded;
  static std::optional<CupsLibrary> library;
  std::call_once(loaded, [] { library = loadCupsLibrary(libraryFile); });
  return library ? &*library : nullptr;
}

}  // namespace veldran::platform
