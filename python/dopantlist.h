// veltrane.DopantList: Inputs.donors and Inputs.acceptors as lists that edit the Inputs they
// came from. A copy would take `inputs.donors.append(...)` without a word and change nothing.
#pragma once

#include <string>
#include <vector>

#include <pybind11/pybind11.h>

#include "physics/calculation.h"

namespace veltrane::python {

struct DopantList {
    pybind11::object Owner; // the veltrane.Inputs whose entries these are (kept alive)
    std::vector<DopantEntry> RunInputs::*Entries;
    const char *Kind; // "donor" or "acceptor", as the setter's messages name an entry

    std::vector<DopantEntry> &Get() const;
};

// The entries an assignment of `value` to Inputs.donors / acceptors (and the constructor's
// keywords) makes: another DopantList's entries keep their texts, any other iterable of
// (name, energy in meV, density in cm^-3) is converted as the setter converts, all or nothing.
// A value that is no such iterable raises TypeError, a number that is not finite ValueError.
std::vector<DopantEntry> DopantsAssigned(const char *kind, pybind11::handle value);

void BindDopantList(pybind11::module_ &m);

} // namespace veltrane::python
