// How the windowing layer reports programming errors: an exception for an abstract
// operation of a window, and a fatal report that ends the process.
#pragma once

#include <stdexcept>

namespace rv {

// The windowing layer's general exception.
class FwError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Exit status of a process ended by FwFatalError, the status abort() gives.
inline constexpr unsigned kFwFatalExitStatus = 3;

// Reports run-time error `code` with `what` on the standard error stream and
// to a debugger, then ends the process at once with kFwFatalExitStatus. For
// programming errors that leave nothing sensible to go on with.
[[noreturn]] void FwFatalError(int code, const char* what);

}  // namespace rv
