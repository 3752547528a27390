// The Python module `veltrane`: the calculation of the window and the CLI, over the same core,
// with results as NumPy arrays. The bindings only convert; the core computes. Each binding file
// binds its own part (Bind...), in the order their signatures need: a class before the
// functions that take or return it.
#include <exception>

#include <pybind11/pybind11.h>

#include "dopantlist.h"
#include "doping.h"
#include "inputerror.h"
#include "inputs.h"
#include "measuredfit.h"
#include "result.h"
#include "state.h"
#include "transport.h"

namespace py = pybind11;
namespace vp = veltrane::python;

PYBIND11_MODULE(_core, m) {
    m.doc() = "Veltrane's carrier-statistics calculation: the Fermi level and the densities of "
              "free electrons and holes of a doped semiconductor over a temperature sweep.";
    m.attr("__version__") = VELTRANE_VERSION;

    // Every input the core or the bindings refuse is a ValueError with the message the CLI
    // prints; a file the system cannot read or write is an OSError.
    py::register_exception_translator([](std::exception_ptr error) {
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const vp::FileError &e) {
            PyErr_SetString(PyExc_OSError, e.what());
        } catch (const veltrane::InputError &e) {
            PyErr_SetString(PyExc_ValueError, e.what());
        }
    });

    vp::BindDopantList(m);
    vp::BindInputs(m);
    vp::BindResult(m);
    vp::BindDopingSweep(m);
    vp::BindState(m);
    vp::BindResistivity(m);
    vp::BindFit(m);
}
