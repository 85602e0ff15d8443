#pragma once
// The printing system's client library, loaded when the printer echo is first switched on.
// Linked into the program, libcups and the thirty libraries behind it (TLS, Kerberos, service
// discovery, ...) would be loaded at every start, for an echo that few runs ever switch on.
// The header gives the functions' declarations only: their types come from it, so that the
// pointers below always match the library's own prototypes.

#include <cups/cups.h>

#include <optional>

namespace veldran::platform {

// Every function of the library that the printer echo calls.
#define VELDRAN_CUPS_FUNCTIONS(FUNCTION) \
  FUNCTION(cupsCopyDestInfo)             \
  FUNCTION(cupsCreateDestJob)            \
  FUNCTION(cupsDoRequest)                \
  FUNCTION(cupsEncryption)               \
  FUNCTION(cupsFinishDestDocument)       \
  FUNCTION(cupsFreeDestInfo)             \
  FUNCTION(cupsFreeDests)                \
  FUNCTION(cupsGetNamedDest)             \
  FUNCTION(cupsGetOption)                \
  FUNCTION(cupsLastError)                \
  FUNCTION(cupsServer)                   \
  FUNCTION(cupsSetPasswordCB2)           \
  FUNCTION(cupsStartDestDocument)        \
  FUNCTION(cupsUser)                     \
  FUNCTION(cupsWriteRequestData)         \
  FUNCTION(httpAssembleURIf)             \
  FUNCTION(httpClose)                    \
  FUNCTION(httpConnect2)                 \
  FUNCTION(httpError)                    \
  FUNCTION(httpGetFd)                    \
  FUNCTION(httpSetTimeout)               \
  FUNCTION(ippAddInteger)                \
  FUNCTION(ippAddString)                 \
  FUNCTION(ippAddStrings)                \
  FUNCTION(ippDelete)                    \
  FUNCTION(ippFindAttribute)             \
  FUNCTION(ippGetBoolean)                \
  FUNCTION(ippGetCount)                  \
  FUNCTION(ippGetInteger)                \
  FUNCTION(ippGetString)                 \
  FUNCTION(ippNewRequest)                \
  FUNCTION(ippPort)

// The library's functions, each under its own name: cups.httpClose(http).
struct CupsLibrary {
// A member's name takes no parentheses.
// NOLINTNEXTLINE(bugprone-macro-parentheses)
#define VELDRAN_CUPS_POINTER(name) decltype(&::name) name = nullptr;
  VELDRAN_CUPS_FUNCTIONS(VELDRAN_CUPS_POINTER)
#undef VELDRAN_CUPS_POINTER
};

// The library of this machine (libcups.so.2), loaded by the first call from any thread and
// kept for the rest of the run; nullptr, from then on, when it or one of its functions is
// missing.
const CupsLibrary* cupsLibrary();

// Loads the library from file (a name the dynamic loader looks up, or a path); nothing when it
// cannot be loaded or lacks one of the functions. A library that was found stays loaded: a job
// may be open on it for as long as the program runs.
std::optional<CupsLibrary> loadCupsLibrary(const char* file);

}  // namespace veldran::platform
