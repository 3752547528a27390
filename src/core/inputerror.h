// The base of every error the core throws for an input it refuses: a text that is no number,
// a data or measured file that does not read, a sweep, map, fit or transport model that cannot
// start with these inputs. what() is the whole message the user sees. Front ends that treat
// them alike catch this class (the Python module maps it to ValueError); file errors of the
// system are no input errors (std::runtime_error).
#pragma once

#include <stdexcept>

namespace veltrane {

class InputError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

} // namespace veltrane
